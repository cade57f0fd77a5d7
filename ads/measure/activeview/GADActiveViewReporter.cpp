/*
 * Builds measurement units for one ad and sends them to two receivers: the creative's page, as a
 * script, and the shared Active View page, through GADActiveViewContext. An update first goes to
 * the main thread to read screen, volume and orientation, then to the reporter's serial queue,
 * where reportUnit joins them with the latest visibility. State that changes after make is kept to
 * that queue, apart from the atomic finishing_. The unit ends in endUnit, either because the page
 * replies that it should be untracked or because the final report has finished.
 */
#include "ads/measure/activeview/GADActiveViewReporter.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/dispatch/GADOperation.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/core/ui/GADInterfaceOrientation.h"
#include "ads/measure/activeview/GADActiveViewContext.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "ads/request/signals/GADDeviceAudioSignals.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIView.h"

namespace {

constexpr const char* kUntrackResponse = "untrackActiveViewUnit";

}  // namespace

std::shared_ptr<GADActiveViewReporter> GADActiveViewReporter::make(
    std::string adFormat, std::optional<platform::Value::Dictionary> activeViewConfiguration,
    const std::shared_ptr<GADJavascriptEvaluating>& reportingJSContext, const std::shared_ptr<platform::UIView>& adView,
    std::string adEventContextIdentifier, bool analyticsLoggingEnabled) {
    std::shared_ptr<GADActiveViewReporter> reporter(new GADActiveViewReporter());
    // The queue is serial because the fields below have no lock: their order of reads and writes
    // comes from running one block at a time.
    reporter->queue_ = GADCreateDispatchQueue("com.zivire.vorov.n.active-view-reporter", GADQueueAttribute::Serial,
                                              GADQualityOfService::Utility);
    reporter->adFormat_ = std::move(adFormat);
    reporter->activeViewConfiguration_ = std::move(activeViewConfiguration);
    reporter->reportingJSContext_ = reportingJSContext;
    reporter->adView_ = adView;
    reporter->adEventContextIdentifier_ = std::move(adEventContextIdentifier);
    reporter->analyticsLoggingEnabled_ = analyticsLoggingEnabled;
    const std::shared_ptr<GADSettings>& settings = GADSettings::sharedInstance();
    reporter->enableAudioSignals_ = settings->boolForKey("enable_active_view_audio_signals");
    reporter->checkStatusBeforeUpdate_ = settings->boolForKey("active_view_should_check_status_before_update");
    reporter->useCachedOrientation_ = settings->boolForKey("should_use_cached_orientation");
    return reporter;
}

void GADActiveViewReporter::setAdViewNeedsActiveViewUpdates(bool needsUpdates) {
    // Queued without waiting. An update requested afterwards from the same thread still sees the
    // new value, as its own block lands behind this one.
    queue_->async([self = shared_from_this(), needsUpdates] { self->adViewNeedsActiveViewUpdates_ = needsUpdates; });
}

void GADActiveViewReporter::setAdDidMakeImpression(bool impression) {
    queue_->async([self = shared_from_this(), impression] { self->adDidMakeImpression_ = impression; });
}

void GADActiveViewReporter::setVisibilityInformation(platform::Value::Dictionary information) {
    queue_->async([self = shared_from_this(), information = std::move(information)] {
        self->visibilityInformation_ = information;
    });
}

bool GADActiveViewReporter::unitDone() {
    bool done = false;
    // Waits for the blocks already queued. Calling this from a block on queue_ would make the
    // queue wait for itself.
    queue_->sync([&] { done = unitDone_; });
    return done;
}

// Reads queue state, so it must run on queue_.
bool GADActiveViewReporter::shouldSkipUpdate() const {
    if (!visibilityInformation_ || !adDidMakeImpression_) return true;
    // A creative that asks for updates keeps them coming even after the unit is done. Without such
    // a request, a configuration is needed and the unit must still be open: with a configuration
    // and unitDone_ true the update is skipped.
    return !adViewNeedsActiveViewUpdates_ && (!activeViewConfiguration_ || unitDone_);
}

void GADActiveViewReporter::updateActiveViewStatusWithUnloaded(bool unloaded) {
    // An early exit that spares the trip to the main thread. The sync also lets setters queued
    // before this call take effect first, and it means this method must not be called on queue_.
    if (checkStatusBeforeUpdate_) {
        bool skip = false;
        queue_->sync([&] { skip = shouldSkipUpdate(); });
        if (skip) return;
    }
    // The unloaded unit comes from the monitor's end, and the monitor is the reporter's only
    // owner: that report keeps the reporter alive itself. Other updates need no reporter that
    // nobody holds any more.
    std::shared_ptr<GADActiveViewReporter> keptAlive = unloaded ? shared_from_this() : nullptr;
    std::weak_ptr<GADActiveViewReporter> weak = weak_from_this();
    GADRunOnMainThread([weak, keptAlive, unloaded] {
        auto self = weak.lock();
        if (!self) return;
        // Gathered here because UIKit views and screens belong to the main thread; the result is
        // passed by value to the queue.
        GADActiveViewUnit parameters = self->mainThreadParameters();
        self->queue_->async([weak, keptAlive, unloaded, parameters = std::move(parameters)] {
            auto reporter = weak.lock();
            if (!reporter) return;
            // Stored before reporting because reportUnit hands out a pointer to this field.
            reporter->mainThreadParameters_ = parameters;
            reporter->reportUnit(unloaded);
        });
    });
}

// Reads only fields that stay as make set them, so it can run on the main thread without going
// through queue_.
GADActiveViewUnit GADActiveViewReporter::mainThreadParameters() const {
    GADActiveViewUnit parameters;
    GADDeviceAudioSignals audio;
    parameters.set("deviceVolume", platform::Value(audio.audioVolume()));
    parameters.set("screenDimension", platform::Value(GADActiveViewBox(platform::UIScreen::mainScreen()->bounds())));
    // The view may already be gone, for instance when its monitor is ending; the orientation
    // helpers are then given null.
    std::shared_ptr<platform::UIView> view = adView_.lock();
    platform::UIInterfaceOrientation orientation =
        useCachedOrientation_ ? GADInterfaceOrientationFromSignalCache(view) : GADInterfaceOrientationForView(view);
    parameters.set("screenOrientation", platform::Value(static_cast<int64_t>(orientation)));
    if (enableAudioSignals_) {
        platform::Value::Array ports;
        for (const std::string& code : GADAudioPortCodes()) ports.emplace_back(code);
        parameters.set("ports", platform::Value(std::move(ports)));
    }
    return parameters;
}

void GADActiveViewReporter::reportUnit(bool unloaded) {
    // Checked again here because the earlier test depends on a setting and the state may have
    // changed during the thread hops. unitDone_ is not tested at this point, so the creative can
    // still be served after the unit has ended.
    if (!visibilityInformation_ || !adDidMakeImpression_) return;
    if (!adViewNeedsActiveViewUpdates_ && !activeViewConfiguration_) return;
    GADMobileAds& mobileAds = GADMobileAds::sharedInstance();
    GADActiveViewUnitFacts facts;
    facts.unloaded = unloaded;
    facts.adFormat = adFormat_;
    // This pointer and the one to mainThreadParameters_ refer to the reporter's own fields, so
    // facts must not outlive this call on queue_.
    facts.activeViewConfiguration = activeViewConfiguration_ ? &*activeViewConfiguration_ : nullptr;
    facts.hashCode = adEventContextIdentifier_;
    facts.appMuted = mobileAds.isApplicationMuted();
    facts.appVolume = mobileAds.applicationVolume();
    facts.analyticsLoggingEnabled = analyticsLoggingEnabled_;
    facts.mainThreadParameters = &mainThreadParameters_;
    GADActiveViewUnit unit = GADActiveViewUnitWithViewability(*visibilityInformation_, facts);
    // The two receivers are independent: a unit that cannot be turned into JSON is logged, and the
    // Active View page below still gets its dictionary.
    if (adViewNeedsActiveViewUpdates_) {
        platform::Error error;
        if (auto units = unit.unitsJSONString(&error)) {
            evaluateInCreative("VIRA_updateActiveView(" + *units + ")");
        } else {
            GADLogger::sharedInstance().logFeature("", "error", "Error converting to JSON. Error:%@", error.localizedDescription());
        }
    }
    // Without a configuration the creative is the only receiver, and the shared page is not loaded
    // for this ad.
    if (!activeViewConfiguration_) return;
    platform::Value::Dictionary update{{"unit", platform::Value(unit.dictionary())}};
    if (unloaded) {
        finishActiveViewStatusUpdate(std::move(update));
    } else {
        updateActiveViewStatus(std::move(update));
    }
}

// Goes straight to the creative, with no check of impression or visibility. It uses no queue
// state, so it runs on the caller's thread.
void GADActiveViewReporter::updateActiveViewScrollStatus(const platform::Value::Dictionary& scrollInfo) {
    platform::Error error;
    if (auto units = GADActiveViewScrollUnit(scrollInfo).unitsJSONString(&error)) {
        evaluateInCreative("VIRA_updateActiveViewScroll(" + *units + ")");
    } else {
        GADLogger::sharedInstance().logFeature("", "error", "Error converting to JSON. %@", error.localizedDescription());
    }
}

void GADActiveViewReporter::evaluateInCreative(const std::string& script) {
    // The creative is held weakly, so a script still waiting for the main queue is dropped once
    // the page is gone.
    std::weak_ptr<GADJavascriptEvaluating> creative = reportingJSContext_;
    platform::DispatchQueue::main()->async([creative, script] {
        if (auto context = creative.lock()) context->evaluateScript(script);
    });
}

void GADActiveViewReporter::updateActiveViewStatus(platform::Value::Dictionary update) {
    std::weak_ptr<GADActiveViewReporter> weak = weak_from_this();
    updateActiveViewStatusWithCompletion(std::move(update), [weak](std::optional<platform::Value::Dictionary> reply) {
        // An empty reply stands for an error or a dropped update and leaves the unit open. Only a
        // "response" equal to kUntrackResponse ends it.
        if (!reply) return;
        auto response = reply->find("response");
        if (response == reply->end() || response->second != platform::Value(kUntrackResponse)) return;
        // The reply may come on another thread, so the change to the unit's state is moved back to
        // queue_.
        if (auto self = weak.lock()) self->queue_->async([weak] {
                if (auto reporter = weak.lock()) reporter->endUnit();
            });
    });
}

void GADActiveViewReporter::updateActiveViewStatusWithCompletion(
    platform::Value::Dictionary update, std::function<void(std::optional<platform::Value::Dictionary>)> completion) {
    // Runs on queue_, as it reads and changes the unit's state. Updates that were queued before
    // the unit ended stop here.
    if (unitDone_) return;
    if (!activeViewContext_) {
        // The first update after the impression only starts the page; updates during the load
        // are dropped.
        if (!loadingContext_) {
            loadingContext_ = true;
            asynchronouslyLoadActiveViewContext();
        }
        // The dropped update is still answered, so a final report that finds no page can finish at
        // once and need not wait for its timeout.
        completion(std::nullopt);
        return;
    }
    activeViewContext_->updateActiveViewWithSignals(
        update, [completion = std::move(completion)](std::optional<platform::Value::Dictionary> reply,
                                                     std::optional<platform::Error> error) {
            // An error hides whatever reply came with it, so callers have a single case for
            // failure.
            completion(error ? std::nullopt : reply);
        });
}

void GADActiveViewReporter::asynchronouslyLoadActiveViewContext() {
    // Held weakly throughout: a slow page load should not keep a reporter alive that its monitor
    // has released.
    std::weak_ptr<GADActiveViewReporter> weak = weak_from_this();
    double timeout = GADSettings::sharedInstance()->doubleForKey("sclti");
    platform::DispatchQueue::global()->async([weak, timeout] {
        auto operation = GADOperation::make(
            "com.zivire.vorov.n.load-activeview", timeout,
            [](GADOperation::Finish finish) {
                GADActiveViewContext::asyncActiveViewContext(
                    [finish](std::shared_ptr<GADActiveViewContext> context, std::optional<platform::Error> error) {
                        finish(context, error);
                    });
            },
            [weak](std::any result, std::optional<platform::Error> error) {
                if (error) {
                    GADLogger::sharedInstance().logFeature("", "error", "Error loading active view context. Error: %@",
                                                           error->localizedDescription());
                }
                std::shared_ptr<GADActiveViewContext> context;
                // The pointer form of any_cast gives null for an empty or different result, where
                // the other form would throw. The context then stays null.
                if (auto* loaded = std::any_cast<std::shared_ptr<GADActiveViewContext>>(&result)) context = *loaded;
                auto self = weak.lock();
                if (!self) return;
                self->queue_->async([weak, context] {
                    auto reporter = weak.lock();
                    if (!reporter) return;
                    // The unit may have ended while the page was loading, and then the page is not
                    // taken up again. After a failure the context is null and loadingContext_ is
                    // cleared, so the next update tries a new load.
                    if (!reporter->unitDone_) reporter->activeViewContext_ = context;
                    reporter->loadingContext_ = false;
                });
            });
        operation->start();
    });
}

void GADActiveViewReporter::finishActiveViewStatusUpdate(platform::Value::Dictionary update) {
    // The first caller gets false and goes on; later ones return. An interstitial can ask twice,
    // once when its intermission ends and once when its monitor is destroyed, and only the first
    // request that gets here is sent.
    if (finishing_.exchange(true)) return;
    double timeout = GADSettings::sharedInstance()->doubleForKey("active_view_untrack_ti");
    // The final report keeps the reporter alive until it ends, even when its monitor is gone.
    std::shared_ptr<GADActiveViewReporter> self = shared_from_this();
    platform::DispatchQueue::global()->async([self, update = std::move(update), timeout] {
        auto operation = GADOperation::make(
            "com.zivire.vorov.n.end-activeview", timeout,
            [self, update](GADOperation::Finish finish) {
                // The operation starts from the global queue, but the update needs the context and
                // unitDone_, so it moves to queue_.
                self->queue_->async([self, update, finish] {
                    self->updateActiveViewStatusWithCompletion(
                        update, [finish](std::optional<platform::Value::Dictionary>) { finish({}, std::nullopt); });
                });
            },
            [self](std::any, std::optional<platform::Error>) { self->queue_->async([self] { self->endUnit(); }); });
        operation->start();
    });
}

// Must run on queue_. Setting unitDone_ stops further updates to the Active View page and keeps a
// load still under way from storing its context. The reset gives up only this reporter's share,
// since the page itself is shared by the process.
void GADActiveViewReporter::endUnit() {
    unitDone_ = true;
    activeViewContext_.reset();
}
