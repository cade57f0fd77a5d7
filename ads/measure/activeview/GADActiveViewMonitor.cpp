/*
 * Turns notifications about one ad, its view and its creative into calls on a
 * GADActiveViewReporter. make reads the settings and builds the reporter before observe registers
 * the handlers, because observe already depends on both. The handlers update the reporter's state
 * first and then ask for a report. Starting and stopping the sampler is passed to the main thread,
 * where its ticks run as well. Destruction stops the sampler and asks for a last, unloaded report.
 */
#include "ads/measure/activeview/GADActiveViewMonitor.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/dispatch/GADScheduler.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/measure/activeview/GADActiveViewReporter.h"
#include "ads/measure/visibility/GADScrollMonitor.h"
#include "ads/measure/visibility/GADViewVisibilityMonitor.h"
#include "ads/render/views/GADView.h"
#include "ads/request/signals/GADDeviceAudioSignals.h"
#include "platform/ui/kit/UIView.h"

namespace {

constexpr const char* kImpressionDid = "com.zivire.ad.impression.did";

}  // namespace

std::shared_ptr<GADActiveViewMonitor> GADActiveViewMonitor::make(
    const std::shared_ptr<platform::Object>& ad, const std::shared_ptr<platform::Object>& viewMessageSource,
    const std::shared_ptr<platform::Object>& messageSource, const std::shared_ptr<GADJavascriptEvaluating>& reportingJSContext,
    const std::shared_ptr<platform::UIView>& adView, std::string adFormat, bool analyticsLoggingEnabled,
    std::optional<platform::Value::Dictionary> activeViewConfiguration) {
    std::shared_ptr<GADActiveViewMonitor> monitor(new GADActiveViewMonitor());
    std::string identifier;
    // An ad that is not an event context source, or that has no context, leaves the identifier
    // empty.
    if (auto* source = dynamic_cast<const GADEventContextSource*>(ad.get())) {
        if (std::shared_ptr<GADEventContext> context = source->context()) identifier = context->identifier();
    }
    // Copied here because the argument itself is moved into the reporter below.
    monitor->adFormat_ = adFormat;
    monitor->adView_ = adView;
    monitor->updateWithNoChanges_ = GADSettings::sharedInstance()->boolForKey("active_view_update_with_no_changes");
    monitor->reporter_ = GADActiveViewReporter::make(std::move(adFormat), std::move(activeViewConfiguration),
                                                     messageSource ? reportingJSContext : nullptr, adView,
                                                     std::move(identifier), analyticsLoggingEnabled);
    // Called after construction, not from the constructor: weak_from_this yields an empty pointer
    // until a shared_ptr owns the monitor.
    monitor->observe(ad, viewMessageSource, messageSource);
    return monitor;
}

GADActiveViewMonitor::~GADActiveViewMonitor() {
    if (sampler_) {
        // The sampler belongs to the main thread.
        GADRunOnMainThread([sampler = sampler_] { sampler->stop(); });
    }
    reporter_->updateActiveViewStatusWithUnloaded(true);
}

void GADActiveViewMonitor::observe(const std::shared_ptr<platform::Object>& ad,
                                   const std::shared_ptr<platform::Object>& viewMessageSource,
                                   const std::shared_ptr<platform::Object>& messageSource) {
    std::weak_ptr<GADActiveViewMonitor> weak = weak_from_this();
    // Registers one handler. The monitor owns observers_, so a strong reference in the block would
    // form a cycle and the destructor, with its last report, would not run.
    auto on = [this, weak](const char* name, const std::shared_ptr<platform::Object>& object,
                           std::shared_ptr<platform::OperationQueue> queue,
                           std::function<void(GADActiveViewMonitor&, const GADNotification&)> action) {
        // A missing source registers nothing; listening to every sender is asked for explicitly
        // with allObjects().
        if (!object) return;
        observers_.addObserverForName(name, object, std::move(queue), [weak, action](const GADNotification& notification) {
            if (auto self = weak.lock()) action(*self, notification);
        });
    };
    on(kImpressionDid, ad, nullptr, [](GADActiveViewMonitor& self, const GADNotification&) {
        self.reporter_->setAdDidMakeImpression(true);
        // With updateWithNoChanges_ on, the sampler's ticks report without conditions, so no extra
        // report is sent here. The impression is set first because the reporter drops updates
        // until it has one.
        if (!self.updateWithNoChanges_) self.reporter_->updateActiveViewStatusWithUnloaded(false);
        std::weak_ptr<GADActiveViewMonitor> weakSelf = self.weak_from_this();
        GADRunOnMainThread([weakSelf] {
            if (auto monitor = weakSelf.lock()) monitor->startSampler();
        });
    });
    on(kGADViewViewabilityChangedNotification, viewMessageSource, nullptr,
       [](GADActiveViewMonitor& self, const GADNotification& notification) {
           // The new visibility must be handed over before the report is requested, since the
           // report is built from it.
           self.reporter_->setVisibilityInformation(notification.userInfo);
           self.reporter_->updateActiveViewStatusWithUnloaded(false);
       });
    on(kGADViewScrollChangedNotification, viewMessageSource, nullptr,
       [](GADActiveViewMonitor& self, const GADNotification& notification) {
           self.reporter_->updateActiveViewScrollStatus(notification.userInfo);
       });
    on(kGADTrackActiveViewUnitAction, messageSource, nullptr, [](GADActiveViewMonitor& self, const GADNotification&) {
        self.reporter_->setAdViewNeedsActiveViewUpdates(true);
        if (!self.updateWithNoChanges_) self.reporter_->updateActiveViewStatusWithUnloaded(false);
    });
    on(kGADUntrackActiveViewUnitAction, messageSource, nullptr, [](GADActiveViewMonitor& self, const GADNotification&) {
        self.reporter_->setAdViewNeedsActiveViewUpdates(false);
    });
    on(kGADAdViewWindowMoveNotification, messageSource, nullptr, [](GADActiveViewMonitor& self, const GADNotification&) {
        std::weak_ptr<GADActiveViewMonitor> weakSelf = self.weak_from_this();
        GADRunOnMainThread([weakSelf] {
            // The window is looked up when the block runs on the main thread, not when the
            // notification arrives, so the view's current place decides. A view that no longer
            // exists counts as being outside a window.
            auto monitor = weakSelf.lock();
            if (!monitor) return;
            std::shared_ptr<platform::UIView> view = monitor->adView_.lock();
            if (view && view->window()) {
                monitor->startSampler();
            } else {
                monitor->stopSampler();
            }
        });
    });
    // Needed only when ticks may stay silent; with updateWithNoChanges_ on, the next tick carries
    // the new volume anyway.
    if (!updateWithNoChanges_) {
        on(kGADApplicationVolumeChangedNotification, GADObserverCollection::allObjects(), nullptr,
           [](GADActiveViewMonitor& self, const GADNotification&) { self.reporter_->updateActiveViewStatusWithUnloaded(false); });
    }
    if (adFormat_ == "interstitial_mb") {
        on(kGADIntermissionEndDidNotification, ad, nullptr, [](GADActiveViewMonitor& self, const GADNotification&) {
            self.reporter_->updateActiveViewStatusWithUnloaded(true);
        });
    }
}

void GADActiveViewMonitor::startSampler() {
    // The sampler is made once and then reused, so leaving a window and coming back stops and
    // restarts the same one. Its block is weak because the monitor owns it.
    if (!sampler_) {
        std::weak_ptr<GADActiveViewMonitor> weak = weak_from_this();
        sampler_ = GADScheduler::make(GADSettings::sharedInstance()->doubleForKey("visibility_monitor_sampling_interval"),
                                      platform::DispatchQueue::main(), [weak] {
                                          if (auto self = weak.lock()) self->tick();
                                      });
    }
    sampler_->start();
}

void GADActiveViewMonitor::stopSampler() {
    if (sampler_) sampler_->stop();
}

bool GADActiveViewMonitor::isSampling() const { return sampler_ && sampler_->isStarted(); }

void GADActiveViewMonitor::tick() {
    if (!updateWithNoChanges_) {
        float volume = GADDeviceAudioSignals().audioVolume();
        // The stored volume starts at -1.0, so a first reading of 0.5 differs and is reported. A
        // second reading of 0.5 returns here, and a change to 0.6 reports again.
        if (volume == lastOutputVolume_) return;
        lastOutputVolume_ = volume;
    }
    reporter_->updateActiveViewStatusWithUnloaded(false);
}
