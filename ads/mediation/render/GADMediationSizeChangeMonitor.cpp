#include "ads/mediation/render/GADMediationSizeChangeMonitor.h"

#include "ads/render/views/GADSizedAdView.h"
#include "ads/render/views/GADView.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/ui/kit/UIView.h"

void GADMediationSizeChangeMonitor::add(const std::shared_ptr<GADAdContent>& ad,
                                        const std::shared_ptr<platform::UIView>& containerView,
                                        const std::shared_ptr<GADSizedAdView>& sizedView, ChangeAdSize changeAdSize) {
    if (!ad || !containerView) return;
    auto monitor = std::make_shared<GADMediationSizeChangeMonitor>();
    monitor->sizedView_ = sizedView;
    monitor->changeAdSize_ = std::move(changeAdSize);
    std::weak_ptr<GADMediationSizeChangeMonitor> weak = monitor;
    monitor->observers_.addObserverForName(kGADAdViewSizeChangeNotification, containerView, nullptr,
                                           [weak](const GADNotification& notification) {
                                               auto self = weak.lock();
                                               auto view = std::dynamic_pointer_cast<platform::UIView>(notification.object);
                                               if (self && view) self->containerSizeDidChange(view);
                                           });
    ad->addMonitor(monitor);
}

void GADMediationSizeChangeMonitor::containerSizeDidChange(const std::shared_ptr<platform::UIView>& container) {
    const platform::CGSize size = platform::CGRectStandardize(container->bounds()).size;
    if (auto sizedView = sizedView_.lock()) sizedView->setContentSize(size);
    changeAdSize_(GADAdSizeFromCGSize(size.width, size.height));
}
