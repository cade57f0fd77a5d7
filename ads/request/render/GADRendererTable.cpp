/*
 * Maps the renderer names a configuration lists to a class that exists in this process. The lookup
 * takes the configuration's names in order, compares each with the table's rows and stops at the
 * first row whose class is registered. When nothing fits it logs the list and returns nothing,
 * which startSlot() turns into an error for that slot.
 */
#include "ads/request/render/GADRendererTable.h"

#include "ads/core/logging/GADEventLog.h"
#include "platform/foundation/ClassRegistry.h"

const std::vector<std::pair<std::string_view, std::string_view>>& GADRendererTable() {
    // Built on the first call, and later calls share it. The views point at string literals, so
    // they stay valid as long as the program runs.
    static const std::vector<std::pair<std::string_view, std::string_view>> table = {
        {"FirstPartyRendererBanner", "GADInlineBannerAdRenderer"},
        {"CustomEventRendererBanner", "GADCustomEventBannerAdRenderer"},
        {"ThirdPartyRendererBanner", "GADMediationBannerAdRenderer"},
        {"ThirdPartyUnifiedRendererBanner", "GADUnifiedMediationBannerAdRenderer"},
        {"RtbRendererBanner", "GADRTBMediationBannerAdRenderer"},
        {"FirstPartyRendererInterstitial", "GADInlineInterstitialAdRenderer"},
        {"CustomEventRendererInterstitial", "GADCustomEventInterstitialAdRenderer"},
        {"ThirdPartyRendererInterstitial", "GADMediationInterstitialAdRenderer"},
        {"ThirdPartyUnifiedRendererInterstitial", "GADUnifiedMediationInterstitialAdRenderer"},
        {"RtbRendererInterstitial", "GADRTBMediationInterstitialAdRenderer"},
        {"FirstPartyRendererSingleNative", "GADInlineSingleNativeAdRenderer"},
        {"FirstPartyRendererMultipleNative", "GADInlineMultipleNativeAdsRenderer"},
        {"CustomEventRendererNative", "GADCustomEventNativeAdRenderer"},
        {"ThirdPartyRendererNative", "GADMediationNativeAdRenderer"},
        {"ThirdPartyUnifiedRendererNative", "GADUnifiedMediationNativeAdRenderer"},
        {"RtbRendererNative", "GADRTBMediationNativeAdRenderer"},
        {"ThirdPartyRendererRewardedAd", "GADMediationRewardedAdRenderer"},
        {"ThirdPartyRendererRewarded", "GADMediationRewardedAdRenderer"},
        {"RtbRendererRewarded", "GADRTBMediationRewardBasedVideoAdRenderer"},
        {"RecursiveRenderer", "GADRecursiveAdRenderer"},
        {"ThirdPartyRendererAppOpen", "GADMediationAppOpenAdRenderer"},
    };
    return table;
}

std::optional<std::string> GADRendererClassForAdConfiguration(const platform::Value::Dictionary& adConfiguration) {
    auto renderers = adConfiguration.find("renderers");
    const platform::Value::Array* names =
        renderers == adConfiguration.end() ? nullptr : renderers->second.asArray();
    if (names) {
        // The configuration's order decides, not the table's. For ["Other", "RtbRendererBanner",
        // "FirstPartyRendererBanner"] the first name matches no row, the second gives
        // GADRTBMediationBannerAdRenderer if that class exists, and the third is tried only if it
        // does not.
        for (const platform::Value& name : *names) {
            if (!name.isString()) continue;
            for (const auto& [rendererName, className] : GADRendererTable()) {
                // A row whose class is absent does not end the search; the names after it still
                // get their turn.
                if (rendererName == *name.asString() && platform::ClassRegistry::shared().classExists(className)) {
                    return std::string(className);
                }
            }
        }
    }
    GADLogErrorEventWithFormat(nullptr, "No renderer available for keys: %@",
                               renderers == adConfiguration.end() ? platform::Value() : renderers->second);
    return std::nullopt;
}
