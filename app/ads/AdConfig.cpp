/*
 * Lays the main bundle's entries over the defaults in Values, one field at a time, and hands out
 * the result through accessors that share a single copy.
 */
#include "app/ads/AdConfig.h"

#include "platform/foundation/Bundle.h"

namespace app {

namespace {

void readBool(const platform::Value::Dictionary& info, const char* key, bool& target) {
    auto found = info.find(key);
    if (found != info.end() && found->second.isBool()) target = found->second.boolValue();
}

// An empty string counts as missing, so an ID left blank in the bundle keeps its default and does
// not become an empty ad unit.
void readString(const platform::Value::Dictionary& info, const char* key, std::string& target) {
    auto found = info.find(key);
    if (found != info.end() && found->second.isString() && !found->second.stringValue().empty())
        target = found->second.stringValue();
}

}  // namespace

AdConfig::Values AdConfig::valuesFromInfo(const platform::Value::Dictionary& info) {
    Values values;
    readBool(info, kAdsEnabledKey, values.adsEnabled);
    readString(info, kBannerAdUnitIDKey, values.bannerAdUnitID);
    readString(info, kInterstitialAdUnitIDKey, values.interstitialAdUnitID);
    readBool(info, kConsentEnabledKey, values.umpEnabled);
    return values;
}

const AdConfig::Values& AdConfig::values() {
    // The local static is built by the first caller and stays put, which lets the string accessors
    // return references.
    static const Values values = valuesFromInfo(platform::Bundle::main()->infoDictionary());
    return values;
}

bool AdConfig::adsEnabled() { return values().adsEnabled; }
const std::string& AdConfig::bannerAdUnitID() { return values().bannerAdUnitID; }
const std::string& AdConfig::interstitialAdUnitID() { return values().interstitialAdUnitID; }
int AdConfig::interstitialClickThreshold() { return values().interstitialClickThreshold; }
bool AdConfig::umpEnabled() { return values().umpEnabled; }

}  // namespace app
