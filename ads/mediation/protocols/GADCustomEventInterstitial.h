/*
 * Splits an interstitial into two steps: a request whose outcome arrives through the delegate, and
 * a later call that presents the ad. The custom event stays in charge of the ad between the two,
 * so it has to outlive the load. The delegate has no method that supplies a view controller,
 * unlike the banner one, because the controller comes with the present call.
 */
#pragma once
// Deprecated interstitial custom events ("GADCustomEventInterstitial"), as GADCustomEventBanner.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace platform {
class Object;
class UIViewController;
}  // namespace platform

class GADCustomEventRequest;
class GADCustomEventInterstitial;

inline constexpr const char* kGADCustomEventInterstitialProtocol = "GADCustomEventInterstitial";

class GADCustomEventInterstitialDelegate {
public:
    virtual ~GADCustomEventInterstitialDelegate() = default;
    // Takes a pointer where the other callbacks take a reference, so the type allows null and an
    // implementation cannot assume an object without checking.
    virtual void customEventInterstitialDidReceiveAd(GADCustomEventInterstitial* customEvent) = 0;
    virtual void customEventInterstitialDidFailAd(GADCustomEventInterstitial& customEvent,
                                                  const std::optional<platform::Error>& error) = 0;
    virtual void customEventInterstitialWasClicked(GADCustomEventInterstitial& customEvent) = 0;
    virtual void customEventInterstitialWillPresent(GADCustomEventInterstitial& customEvent) = 0;
    virtual void customEventInterstitialWillDismiss(GADCustomEventInterstitial& customEvent) = 0;
    virtual void customEventInterstitialDidDismiss(GADCustomEventInterstitial& customEvent) = 0;
    // Deprecated form of customEventInterstitialDidReceiveAd.
    virtual void customEventInterstitialDidReceiveAdObject(GADCustomEventInterstitial& customEvent,
                                                           std::shared_ptr<platform::Object> ad) = 0;
    virtual void customEventInterstitialWillLeaveApplication(GADCustomEventInterstitial& customEvent) = 0;
};

class GADCustomEventInterstitial {
public:
    virtual ~GADCustomEventInterstitial() = default;
    virtual void setDelegate(const std::shared_ptr<GADCustomEventInterstitialDelegate>& delegate) = 0;
    virtual void requestInterstitialAdWithParameter(const std::optional<std::string>& serverParameter,
                                                    const std::optional<std::string>& serverLabel,
                                                    std::shared_ptr<const GADCustomEventRequest> request) = 0;
    // Returns nothing, so the progress of the presentation is visible only through the delegate's
    // will-present, will-dismiss and did-dismiss callbacks.
    virtual void presentFromRootViewController(const std::shared_ptr<platform::UIViewController>& rootViewController) = 0;
};
