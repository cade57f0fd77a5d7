#pragma once
// Decides whether an ad's view is on screen and says so on the SDK's bus, with the ad (the
// message source) as object: "com.zivire.mt.view.visibility.changed" {"visible", "overlayShown"}
// when the visible flag changes, and "com.zivire.view.viewability.changed" with the geometry
// whenever that changes. The view is sampled on the main queue every
// `visibility_monitor_sampling_interval` seconds while it exists, and at once on application,
// scene and view notices.
//
// Sampling and the visible flag belong to the main thread. The viewability dictionary is compared
// and posted on the monitor's own serial queue, so that notice arrives off the main thread.
// Blocks hold the monitor weakly: it measures for exactly its own life.

#include <memory>
#include <optional>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Value.h"
#include "platform/util/Geometry.h"

class GADScheduler;
namespace platform {
class UIView;
class DispatchQueue;
}  // namespace platform

inline constexpr const char* kGADViewVisibilityChangedNotification = "com.zivire.mt.view.visibility.changed";
inline constexpr const char* kGADViewViewabilityChangedNotification = "com.zivire.view.viewability.changed";
inline constexpr const char* kGADAdViewLayoutSubviewsNotification = "com.zivire.mt.ad-view.layout-subviews.did";
inline constexpr const char* kGADAdViewSuperviewMoveNotification = "com.zivire.mt.ad-view.superview-move.did";
inline constexpr const char* kGADAdOverlayVisibleNotification = "com.zivire.ad.overlay.visible";
inline constexpr const char* kGADAdOverlayHiddenNotification = "com.zivire.ad.overlay.hidden";

class GADViewVisibilityMonitor : public std::enable_shared_from_this<GADViewVisibilityMonitor> {
public:
    // initWithView:messageSource:. Main thread.
    static std::shared_ptr<GADViewVisibilityMonitor> make(const std::shared_ptr<platform::UIView>& view,
                                                          const std::shared_ptr<platform::Object>& messageSource);
    ~GADViewVisibilityMonitor();

    void setView(const std::shared_ptr<platform::UIView>& view);
    // Overlay notices from `source` (a native ad's media content) force the flag to not visible.
    void registerOverlayViewObservers(const std::shared_ptr<platform::Object>& source);
    void updateVisibilityStatus();

    bool visible() const { return visible_; }
    bool isSampling() const;

private:
    GADViewVisibilityMonitor() = default;
    void addApplicationObservers();
    void addViewObservers(const std::shared_ptr<platform::UIView>& view);
    void scheduleUpdate();
    void postViewabilityIfChanged(platform::Value::Dictionary viewability);

    GADObserverCollection appObservers_;
    std::unique_ptr<GADObserverCollection> viewObservers_;
    std::unique_ptr<GADObserverCollection> overlayObservers_;
    std::shared_ptr<GADScheduler> sampler_;
    std::weak_ptr<platform::UIView> view_;
    std::weak_ptr<platform::Object> messageSource_;
    bool visible_ = false;
    bool overlayShown_ = false;
    bool shouldCheckBackgroundState_ = true;
    std::shared_ptr<platform::DispatchQueue> queue_;
    std::optional<platform::Value::Dictionary> lastViewability_;  // touched on queue_ only
};
