/*
 * Resolves each server host from the main bundle, with a built-in name as fallback, and offers
 * small helpers that build an HTTPS URL from a host and strip the port from one.
 */
#include "ads/core/settings/GADAdHosts.h"

#include "platform/foundation/Bundle.h"

namespace {

// A value that is not a string or is empty is treated like a missing key, as is a missing bundle.
std::string hostFor(const platform::Bundle* bundle, const char* key, const char* fallback) {
    if (bundle) {
        if (const platform::Value* value = bundle->objectForInfoDictionaryKey(key)) {
            if (const std::string* text = value->asString(); text && !text->empty()) return *text;
        }
    }
    return fallback;
}

}  // namespace

GADAdHosts GADAdHosts::fromMainBundle() {
    // The shared pointer is held until the end so that the raw pointer stays valid through the
    // lookups.
    std::shared_ptr<platform::Bundle> bundle = platform::Bundle::main();
    const platform::Bundle* b = bundle.get();
    GADAdHosts hosts;
    hosts.adServerHost = hostFor(b, "AdServerHost", "ads.zivire.example");
    hosts.adStaticContentHost = hostFor(b, "AdStaticContentHost", "static.zivire.example");
    hosts.adRegionalStaticContentHost = hostFor(b, "AdRegionalStaticContentHost", "static.regional.zivire.example");
    hosts.adSyndicationHost = hostFor(b, "AdSyndicationHost", "syndication.zivire.example");
    hosts.adServicesHost = hostFor(b, "AdServicesHost", "services.zivire.example");
    hosts.adVendorWebHost = hostFor(b, "AdVendorWebHost", "www.zivire.example");
    hosts.adReportHost = hostFor(b, "AdReportHost", "report.zivire.example");
    hosts.adInspectorHost = hostFor(b, "AdInspectorHost", "inspector.zivire.example");
    hosts.adVideoHost = hostFor(b, "AdVideoHost", "video.zivire.example");
    return hosts;
}

std::string GADHTTPSURL(const std::string& host, const std::string& path) { return "https://" + host + path; }

// "host:8080" gives "host", and a name without a colon comes back unchanged. A bracketed IPv6
// literal is cut after its closing bracket, because the colons inside it do not mark a port;
// without a closing bracket the text is returned whole.
std::string GADHostName(const std::string& hostAndPort) {
    if (!hostAndPort.empty() && hostAndPort.front() == '[') {
        size_t close = hostAndPort.find(']');
        return close == std::string::npos ? hostAndPort : hostAndPort.substr(0, close + 1);
    }
    size_t colon = hostAndPort.rfind(':');
    return colon == std::string::npos ? hostAndPort : hostAndPort.substr(0, colon);
}
