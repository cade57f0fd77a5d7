#pragma once
// Carries out an MRAID creative's expand. One-part ("open.expand"): the banner's own web ad view
// moves into a full-screen controller and a snapshot stays in the banner. Two-part
// ("open.webapp"): a second web ad view, with monitors and an MRAID state of its own, loads the
// URL or document the creative names. Both present a GADFullScreenAdViewController through the
// presenter functions and announce the expand on the bus (object: the message source):
// "com.zivire.mt.ad.expand.will" before presenting, "…expand.did" when presented and
// "…expand-end.did" once the controller is gone, each with {"presenter": the controller}; a
// refused expand posts "com.zivire.ad.action.received.mraid-expand-blocked" {"error"}.
// Main thread only; a second expand while expanded replaces the held controller.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"

class GADAdContent;
class GADEventContext;
class GADExpandActionMonitorConfiguration;
class GADFullScreenAdViewController;
class GADWebAdView;
namespace platform {
class UIView;
}

inline constexpr const char* kGADOnePartExpandActionNotification = "com.zivire.ad.action.received.open.expand";
inline constexpr const char* kGADTwoPartExpandActionNotification = "com.zivire.ad.action.received.open.webapp";
inline constexpr const char* kGADExpandViewTrackNotification = "com.zivire.ad-verification.expandView.track";
inline constexpr const char* kGADExpandActionWebAdViewIdentifier = "expandActionWebAdView";

class GADExpandActionMonitor {
public:
    static std::shared_ptr<GADExpandActionMonitor> make(const std::shared_ptr<GADAdContent>& ad,
                                                        const std::shared_ptr<GADWebAdView>& webAdView,
                                                        const std::shared_ptr<platform::Object>& messageSource,
                                                        std::shared_ptr<GADExpandActionMonitorConfiguration> configuration);

    void handleOnePartExpandAction(const GADNotification& notification);
    void handleTwoPartExpandActionWithNote(const GADNotification& notification);
    // True when a presentation was started.
    bool createAndPresentExpandable(const std::shared_ptr<GADWebAdView>& view,
                                    const std::shared_ptr<GADEventContext>& context, const GADNotification& notification);
    void expandDidEnd();

    const std::shared_ptr<GADFullScreenAdViewController>& expandableViewController() const {
        return expandableViewController_;
    }

private:
    GADExpandActionMonitor() = default;
    void postBlocked(const std::string& message);
    void equipTwoPartController(const std::shared_ptr<GADFullScreenAdViewController>& controller,
                                const std::shared_ptr<GADWebAdView>& view);

    std::weak_ptr<GADAdContent> ad_;
    std::weak_ptr<platform::Object> messageSource_;
    std::weak_ptr<GADWebAdView> adView_;
    GADObserverCollection observers_;
    std::shared_ptr<GADFullScreenAdViewController> expandableViewController_;
    std::unique_ptr<GADObserverCollection> expandableObservers_;
    std::shared_ptr<GADExpandActionMonitorConfiguration> configuration_;
    std::weak_ptr<GADExpandActionMonitor> weakSelf_;
};
