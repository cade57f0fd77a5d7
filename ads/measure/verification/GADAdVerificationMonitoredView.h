#pragma once
// One entry of a measured ad's view stack: the view (held weakly, so a gone view shows as empty)
// and, once asked, the observation of the presenter whose dismissal ends this entry.

#include <functional>
#include <memory>

#include "ads/core/events/GADObserverCollection.h"

namespace platform {
class Object;
class UIView;
}  // namespace platform

class GADAdVerificationMonitoredView {
public:
    explicit GADAdVerificationMonitoredView(const std::shared_ptr<platform::UIView>& view) : monitoredView_(view) {}

    std::shared_ptr<platform::UIView> monitoredView() const { return monitoredView_.lock(); }
    void setMonitoredView(const std::shared_ptr<platform::UIView>& view) { monitoredView_ = view; }

    // Runs the block, on the posting thread, when the presenter announces its dismissal. Only the
    // first call registers; a second is logged and changes nothing.
    void addObserverForMonitoredViewDismissal(const std::shared_ptr<platform::Object>& presenter,
                                              std::function<void()> dismissalBlock);

private:
    std::weak_ptr<platform::UIView> monitoredView_;
    std::unique_ptr<GADObserverCollection> observers_;
};
