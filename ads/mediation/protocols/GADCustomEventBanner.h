/*
 * Declares the two halves of a conversation: the custom event takes a request, and the delegate
 * receives everything that comes of it. requestBannerAd returns nothing, so setDelegate has to
 * come first or the outcome has nowhere to go. Each report passes the custom event itself, which
 * lets a delegate tell who is calling.
 */
#pragma once
// Deprecated custom events: an application's own class, named in the ad configuration, that
// declares "GADCustomEventBanner", is made by the registry, given its delegate (held weakly)
// and asked for one banner. Callbacks may come from any thread.

#include <memory>
#include <optional>
#include <string>

#include "ads/formats/banner/GADAdSize.h"
#include "platform/foundation/Error.h"

namespace platform {
class UIView;
class UIViewController;
}  // namespace platform

class GADCustomEventRequest;
class GADCustomEventBanner;

inline constexpr const char* kGADCustomEventBannerProtocol = "GADCustomEventBanner";

class GADCustomEventBannerDelegate {
public:
    virtual ~GADCustomEventBannerDelegate() = default;
    virtual void customEventBannerDidReceiveAd(GADCustomEventBanner& customEvent,
                                               std::shared_ptr<platform::UIView> view) = 0;
    // The call itself means failure; the error may be absent, so a receiver has to handle nullopt.
    virtual void customEventBannerDidFailAd(GADCustomEventBanner& customEvent,
                                            const std::optional<platform::Error>& error) = 0;
    virtual void customEventBannerWasClicked(GADCustomEventBanner& customEvent) = 0;
    virtual void customEventBannerWillPresentModal(GADCustomEventBanner& customEvent) = 0;
    virtual void customEventBannerWillDismissModal(GADCustomEventBanner& customEvent) = 0;
    virtual void customEventBannerDidDismissModal(GADCustomEventBanner& customEvent) = 0;
    virtual void customEventBannerClickDidOccurInAd(GADCustomEventBanner& customEvent,
                                                    std::shared_ptr<platform::UIView> view) = 0;
    virtual void customEventBannerWillLeaveApplication(GADCustomEventBanner& customEvent) = 0;
    // The one callback that asks instead of reports: the custom event uses the returned controller
    // to present its modal view.
    virtual std::shared_ptr<platform::UIViewController> viewControllerForPresentingModalView() = 0;
};

class GADCustomEventBanner {
public:
    virtual ~GADCustomEventBanner() = default;
    virtual void setDelegate(const std::shared_ptr<GADCustomEventBannerDelegate>& delegate) = 0;
    // A nullopt parameter or label means none was given, which differs from an empty string. The
    // request is shared and const, so an implementation can keep it during an asynchronous load
    // but not change it.
    virtual void requestBannerAd(const GADAdSize& adSize, const std::optional<std::string>& serverParameter,
                                 const std::optional<std::string>& serverLabel,
                                 std::shared_ptr<const GADCustomEventRequest> request) = 0;
};
