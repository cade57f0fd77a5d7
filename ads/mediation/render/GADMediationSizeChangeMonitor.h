#pragma once
// Tells a mediated banner the size of its container whenever the container changes size: the
// sized view takes the new size as its content size and the banner is asked to change to the
// matching ad size. Only banners that can change their size get a monitor. Runs on the thread
// that posts the container's size change (the main thread).

#include <functional>
#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/formats/banner/GADAdSize.h"

namespace platform {
class UIView;
}
class GADAdContent;
class GADSizedAdView;

class GADMediationSizeChangeMonitor : public std::enable_shared_from_this<GADMediationSizeChangeMonitor> {
public:
    // The delegate is a new-protocol mediated banner or a legacy adapter; it is held weakly.
    template <typename Delegate>
    static void addMonitorToAd(const std::shared_ptr<GADAdContent>& ad,
                               const std::shared_ptr<platform::UIView>& containerView,
                               const std::shared_ptr<GADSizedAdView>& sizedView, const std::shared_ptr<Delegate>& delegate) {
        if (!delegate || !delegate->implementsChangeAdSize()) return;
        std::weak_ptr<Delegate> weakDelegate = delegate;
        add(ad, containerView, sizedView, [weakDelegate](const GADAdSize& size) {
            if (auto delegate = weakDelegate.lock()) delegate->changeAdSizeTo(size);
        });
    }

private:
    using ChangeAdSize = std::function<void(const GADAdSize&)>;
    static void add(const std::shared_ptr<GADAdContent>& ad, const std::shared_ptr<platform::UIView>& containerView,
                    const std::shared_ptr<GADSizedAdView>& sizedView, ChangeAdSize changeAdSize);
    void containerSizeDidChange(const std::shared_ptr<platform::UIView>& container);

    std::weak_ptr<GADSizedAdView> sizedView_;
    ChangeAdSize changeAdSize_;
    GADObserverCollection observers_;
};
