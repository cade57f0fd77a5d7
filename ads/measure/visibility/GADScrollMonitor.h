#pragma once
// Reports where an ad's view sits in its window while the user scrolls:
// "com.zivire.mt.view.scroll.changed" {"view_bounds", "scrollable_containers_bounds"} on the
// message source, sampled on the main queue every `scroll_monitor_sampling_interval` seconds and
// posted only when the view's rectangle moved. Sampling stops when the view or the source goes.
// Main thread.

#include <memory>

#include "platform/util/Geometry.h"

class GADScheduler;
namespace platform {
class Object;
class UIView;
}  // namespace platform

inline constexpr const char* kGADViewScrollChangedNotification = "com.zivire.mt.view.scroll.changed";

class GADScrollMonitor : public std::enable_shared_from_this<GADScrollMonitor> {
public:
    // initWithView:messageSource:; sampling starts at once.
    static std::shared_ptr<GADScrollMonitor> make(const std::shared_ptr<platform::UIView>& view,
                                                  const std::shared_ptr<platform::Object>& messageSource);
    ~GADScrollMonitor();

    void updateScrollStatus();
    bool isSampling() const;

private:
    GADScrollMonitor() = default;

    std::shared_ptr<GADScheduler> sampler_;
    std::weak_ptr<platform::UIView> view_;
    std::weak_ptr<platform::Object> messageSource_;
    platform::CGRect lastViewRect_ = platform::CGRectZero;
};
