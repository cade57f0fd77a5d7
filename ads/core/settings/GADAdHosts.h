#pragma once
// The hosts of the ad SDK's servers, read from the main bundle's Info.plist (host or host:port).
// A key that is missing falls back to a reserved example name, which reaches nothing.

#include <string>

struct GADAdHosts {
    std::string adServerHost;                 // "AdServerHost": ad requests
    std::string adStaticContentHost;          // "AdStaticContentHost": SDK Core page, MRAID, native page
    std::string adRegionalStaticContentHost;  // "AdRegionalStaticContentHost"
    std::string adSyndicationHost;            // "AdSyndicationHost": reports
    std::string adServicesHost;               // "AdServicesHost"
    std::string adVendorWebHost;              // "AdVendorWebHost": developer endpoints
    std::string adReportHost;                 // "AdReportHost": bad-ad reports
    std::string adInspectorHost;              // "AdInspectorHost"
    std::string adVideoHost;                  // "AdVideoHost": native video support page

    static GADAdHosts fromMainBundle();
};

// "https://" + host + path.
std::string GADHTTPSURL(const std::string& host, const std::string& path);
// The host without its port.
std::string GADHostName(const std::string& hostAndPort);
