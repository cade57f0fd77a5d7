#pragma once
// The host side of MRAID for one web ad view: tells the creative when the SDK is ready, what the
// device can do, where the ad sits, how large the screen and the usable area are and which MRAID
// state the ad is in ("default", "resized" or "expanded", derived on every call from the
// presenters it holds); carries out resize, orientation-property and unload requests; and follows
// the expands of the expand monitor. Every refusal goes back to the creative as an "onError"
// event.
//
// Contract:
//  - Main thread only: actions are observed on the main queue, the position poll runs on the
//    main queue, and the expand and presenter notices it follows are posted from the main thread.
//  - Blocks hold the monitor weakly; released, it receives nothing and its poll stops.
//  - Position reports are change-driven: "onSizeChanged", "onDefaultPositionReceived" and
//    "onExposureChanged" go out only when what they say moved (rounded), "onScreenInfoChanged"
//    only when the usable frame or the orientation changed.
//  - A state change reaches the creative after the position it belongs to, in one script
//    evaluation with it.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/render/mraid/GADMRAIDResizePresenter.h"
#include "platform/foundation/Value.h"
#include "platform/util/Geometry.h"

class GADAdContent;
class GADExpandActionMonitorConfiguration;
class GADFullScreenAdViewController;
class GADScheduler;
class GADWebAdView;
namespace platform {
class UIView;
class UIWindow;
}  // namespace platform

inline constexpr const char* kGADMRAIDLoadedActionNotification = "com.zivire.ad.action.received.mraidLoaded";
inline constexpr const char* kGADMRAIDResizeActionNotification = "com.zivire.ad.action.received.mraid.resize";
inline constexpr const char* kGADMRAIDSetOrientationPropertiesActionNotification =
    "com.zivire.ad.action.received.mraid.setOrientationProperties";
// A refusal that the creative's MRAID script found itself ("message", "action"): reported like the
// host's own.
inline constexpr const char* kGADMRAIDErrorActionNotification = "com.zivire.ad.action.received.mraid.error";
inline constexpr const char* kGADMRAIDExpandBlockedNotification = "com.zivire.ad.action.received.mraid-expand-blocked";
inline constexpr const char* kGADAdExpandWillNotification = "com.zivire.mt.ad.expand.will";
inline constexpr const char* kGADAdExpandDidNotification = "com.zivire.mt.ad.expand.did";
inline constexpr const char* kGADAdExpandEndDidNotification = "com.zivire.mt.ad.expand-end.did";

// What part of the creative a person can see: {"exposedPercentage", "visibleRectangle" (in the
// creative's own coordinates, left out when nothing shows)}, sent with the position reports
// whenever it changes.
inline constexpr const char* kGADMRAIDExposureChangedEvent = "onExposureChanged";

inline constexpr const char* kGADMRAIDStateDefault = "default";
inline constexpr const char* kGADMRAIDStateResized = "resized";
inline constexpr const char* kGADMRAIDStateExpanded = "expanded";

class GADMRAIDActionMonitor {
public:
    // The visibility message source is part of the wiring's signature; this monitor does not use it.
    static std::shared_ptr<GADMRAIDActionMonitor> make(const std::shared_ptr<GADAdContent>& ad,
                                                       const std::shared_ptr<platform::Object>& visibilityMessageSource,
                                                       const std::shared_ptr<GADWebAdView>& webAdView,
                                                       std::shared_ptr<GADExpandActionMonitorConfiguration> configuration);
    ~GADMRAIDActionMonitor();

    void setReferenceView(const std::shared_ptr<platform::UIView>& view);

    void didLoadMRAID();
    void postSDKReadyEvent();
    void postSDKReadyEventWhenSwappableViewAddedToWindow();
    void notifyDeviceFeatures();
    void updatePosition();
    void notifyExposure();
    void notifyOrientationToCreative();
    // The expandable presenter is still being presented.
    bool expandUnderWay() const;
    std::string currentMRAIDState() const;
    void notifyCurrentMRAIDState();
    // Position first, then the state, so that the creative's getters agree at its stateChange.
    void notifyPositionAndState();
    void restoreBannerState();
    void handleResizeAction(const GADNotification& notification);
    void handleAdWillExpandEvent(const GADNotification& notification);
    void handleAdExpandDidEndEvent(const GADNotification& notification);
    void setExpandablePresenter(const std::shared_ptr<GADFullScreenAdViewController>& presenter);
    void configureMRAIDCloseButtonForExpandable(const std::shared_ptr<GADFullScreenAdViewController>& presenter);
    void handleSetOrientationPropertiesAction(const GADNotification& notification);
    void handleUnloadAction();
    void handleErrorAction(const GADNotification& notification);
    void notifyErrorWithMessage(const std::string& message, const std::string& action);

    bool isMRAIDAdView() const { return isMRAIDAdView_; }
    const std::shared_ptr<GADMRAIDResizePresenter>& resizePresenter() const { return resizePresenter_; }
    std::shared_ptr<GADFullScreenAdViewController> expandablePresenter() const { return expandablePresenter_.lock(); }
    const std::shared_ptr<GADExpandActionMonitorConfiguration>& configuration() const { return configuration_; }

private:
    GADMRAIDActionMonitor() = default;
    void observeAction(const char* name, void (GADMRAIDActionMonitor::*handler)(const GADNotification&));
    platform::CGRect usableInterfaceFrameForWindow(const std::shared_ptr<platform::UIWindow>& window) const;
    std::shared_ptr<platform::UIWindow> currentWindow() const;
    // The area positions are measured from and the max size the creative is told.
    platform::CGRect usableFrame() const;
    // The view's frame in its window relative to the usable area; zero when it is in no window.
    platform::CGRect frameInUsableArea(const std::shared_ptr<platform::UIView>& view) const;
    void resizeDidPresent(const GADMRAIDResizeProperties& properties);
    void observeResizePresenter(const std::shared_ptr<GADMRAIDResizePresenter>& presenter);

    // The SDK events of one change (a position report, a state change, the ready event) reach
    // the page in one evaluation, so that the creative hears of no part of the change before its
    // getters know all of it. Scopes nest; the outermost one sends what was gathered.
    class ChangeScope;
    void sendSDKEvent(const std::string& name, platform::Value::Dictionary parameters);
    void sendChange();

    std::weak_ptr<GADAdContent> ad_;
    std::weak_ptr<GADWebAdView> webAdView_;
    std::shared_ptr<GADExpandActionMonitorConfiguration> configuration_;
    bool isMRAIDAdView_ = false;
    GADObserverCollection observers_;
    std::unique_ptr<GADObserverCollection> SDKReadyObservers_;
    std::shared_ptr<GADScheduler> updatePositionScheduler_;
    platform::CGRect usableInterfaceFrame_ = platform::CGRectZero;
    platform::CGRect creativeWebViewFrame_ = platform::CGRectZero;
    platform::CGRect defaultAdFrame_ = platform::CGRectZero;
    bool exposureSent_ = false;
    double exposedPercentage_ = 0;
    platform::CGRect exposedRect_ = platform::CGRectZero;
    std::shared_ptr<GADMRAIDResizePresenter> resizePresenter_;
    std::unique_ptr<GADObserverCollection> resizeObservers_;
    std::weak_ptr<GADFullScreenAdViewController> expandablePresenter_;
    std::unique_ptr<GADObserverCollection> expandableObservers_;
    bool shouldUseCachedSafeAreaInsets_ = false;
    int changeDepth_ = 0;
    std::string toldState_;       // the last state sent to the creative
    bool stateInChange_ = false;  // the change being gathered holds the state
    std::vector<std::pair<std::string, platform::Value::Dictionary>> changeEvents_;
    std::weak_ptr<GADMRAIDActionMonitor> weakSelf_;
};
