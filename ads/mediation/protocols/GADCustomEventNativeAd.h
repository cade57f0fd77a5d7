/*
 * Asks a custom event for a native ad and receives either the ad or a failure through the
 * delegate. That delegate covers the load only: it has no callbacks for clicks, impressions or
 * screens.
 */
#pragma once
// Deprecated native custom events ("GADCustomEventNativeAd"), as GADCustomEventBanner.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace platform {
class Object;
class UIViewController;
}  // namespace platform

class GADAdLoaderOptions;
class GADCustomEventRequest;
class GADCustomEventNativeAd;

inline constexpr const char* kGADCustomEventNativeAdProtocol = "GADCustomEventNativeAd";

class GADCustomEventNativeAdDelegate {
public:
    virtual ~GADCustomEventNativeAdDelegate() = default;
    // The ad is the custom event's mediated unified native ad.
    virtual void customEventNativeAdDidReceiveMediatedUnifiedNativeAd(GADCustomEventNativeAd& customEvent,
                                                                     std::shared_ptr<platform::Object> nativeAd) = 0;
    // As with banners, the error is optional and the call alone signals the failure.
    virtual void customEventNativeAdDidFailToLoadWithError(GADCustomEventNativeAd& customEvent,
                                                           const std::optional<platform::Error>& error) = 0;
};

class GADCustomEventNativeAd {
public:
    virtual ~GADCustomEventNativeAd() = default;
    virtual void setDelegate(const std::shared_ptr<GADCustomEventNativeAdDelegate>& delegate) = 0;
    // The root view controller is handed over here because the delegate offers no way to ask for
    // one later. Unlike the banner and interstitial requests, this one carries no server label.
    virtual void requestNativeAdWithParameter(const std::optional<std::string>& serverParameter,
                                              std::shared_ptr<const GADCustomEventRequest> request,
                                              const std::vector<std::string>& adTypes,
                                              const std::vector<std::shared_ptr<GADAdLoaderOptions>>& options,
                                              const std::shared_ptr<platform::UIViewController>& rootViewController) = 0;
    // Pure virtual with a plain bool, so each implementation must decide; GADMAdNetworkAdapter
    // instead defaults to nullopt, meaning no answer.
    virtual bool handlesUserClicks() const = 0;
    virtual bool handlesUserImpressions() const = 0;
};
