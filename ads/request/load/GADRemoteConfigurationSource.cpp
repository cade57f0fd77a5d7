/*
 * Keeps the application's remote configuration up to date by fetching it through the SDK Core page
 * and having the answer checked and stored. Refreshes are asked for by the publisher or by the
 * expiry notification; both are decided on a serial lock queue, which also guards the flags, the
 * timestamp and the kept configuration. The work itself leaves that queue: startRefresh gathers
 * signals, runs the fetch as an operation and hands the answer to process(). Its completion then
 * posts the update notification and clears the progress flag on the lock queue.
 */
#include "ads/request/load/GADRemoteConfigurationSource.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/dispatch/GADOperation.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/settings/GADSettingsDefaultValues.h"
#include "ads/core/settings/GADSettingsReaders.h"
#include "ads/core/storage/GADCLDCache.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/util/GADJSON.h"
#include "ads/request/load/GADRemoteConfigurationAnswer.h"
#include "platform/core/Clock.h"

namespace {

constexpr const char* kUpdateOperationName = "com.zivire.vorov.n.update-remote-configuration";

// The Info.plist identifier only when it is well formed: a malformed one counts as none.
std::string validatedApplicationID() { return GADMobileAds::sharedInstance().zuvedoRivudiVavAppID().value_or(""); }

// Puts a comma before an item once there is text: "a", "b" gives "a,b". Empty items at the front
// therefore add no comma.
std::string joined(const platform::Value::Array& items) {
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : ",") + item.stringValue();
    return text;
}

}  // namespace

// The application's own identifier wins over the one stored from an earlier answer. The result is
// empty when neither exists, and callers must allow for that.
std::string GADRemoteConfigurationApplicationID() {
    const std::string configured = validatedApplicationID();
    return configured.empty() ? GADSQLStorage::sharedInstance()->stringForKey(kGADApplicationIDStorageKey) : configured;
}

const std::shared_ptr<GADRemoteConfigurationSource>& GADRemoteConfigurationSource::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADRemoteConfigurationSource>([] {
        auto source = std::shared_ptr<GADRemoteConfigurationSource>(new GADRemoteConfigurationSource());
        // Called once the shared pointer exists: inside the constructor weak_from_this() would
        // still be empty and the observer could not reach the source.
        source->observeExpiry();
        return source;
    }());
    return *instance;
}

GADRemoteConfigurationSource::GADRemoteConfigurationSource()
    : lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.remote-configuration", GADQueueAttribute::Serial,
                                        GADQualityOfService::UserInitiated)) {}

void GADRemoteConfigurationSource::observeExpiry() {
    // Looked at once, when the shared instance is made; turning the setting on later adds no
    // observer.
    if (!GADSettings::sharedInstance()->boolForKey("refresh_cld_on_expiration")) return;
    std::weak_ptr<GADRemoteConfigurationSource> weakSelf = weak_from_this();
    observers_.addObserverForName(kGADCLDCacheExpireDidNotification, GADObserverCollection::allObjects(), nullptr,
                                  [weakSelf](const GADNotification&) {
                                      if (auto self = weakSelf.lock()) self->refresh();
                                  });
}

void GADRemoteConfigurationSource::refreshFromPublisherRequest() {
    auto self = shared_from_this();
    lockQueue_->async([self] {
        // Set before the decision to refresh, so the mark is not lost if a running refresh makes
        // this one unnecessary: it stays until signals are next put together.
        self->isConfigurationUpdatePublisherInitiated_ = true;
        const std::string stored = GADSQLStorage::sharedInstance()->stringForKey(kGADApplicationIDStorageKey);
        // With "A" stored, both "B" and no valid identifier count as a change. With nothing stored
        // there is nothing to differ from, so a first run is no change.
        const bool changed = !stored.empty() && stored != validatedApplicationID();
        self->refreshIfNeededWithAppIDChanged(changed);
    });
}

void GADRemoteConfigurationSource::refresh() {
    auto self = shared_from_this();
    lockQueue_->async([self] {
        const double staleTime = GADSettings::sharedInstance()->doubleForKey("gads:app_settings_stale_time");
        const auto& last = self->lastConfigurationRefreshTimestamp_;
        // With a stale time of 600 and a last refresh at 1000, a call at 1500 returns because 500
        // is less than 600. The timestamp moves on accepted answers, so a failed refresh does not
        // hold off the next. Publisher requests skip this check.
        if (last && platform::Clock::current().now() - *last < staleTime) return;
        self->refreshIfNeededWithAppIDChanged(false);
    });
}

// Lock queue only.
void GADRemoteConfigurationSource::refreshIfNeededWithAppIDChanged(bool appIDChanged) {
    // One refresh at a time is enough unless the identifier changed: the running one may have been
    // sent with the old identifier, so another is started beside it.
    if (refreshIsInProgress_ && !appIDChanged) return;
    refreshIsInProgress_ = true;
    auto self = shared_from_this();
    // Moved off the lock queue because the refresh later calls sync on it, and a serial queue that
    // waits for itself never gets on.
    platform::DispatchQueue::global()->async([self] { self->startRefresh(); });
}

void GADRemoteConfigurationSource::startRefresh() {
    const int64_t start = GADMillisecondsSinceBoot();
    auto self = shared_from_this();
    refreshWithCompletionHandler([self, start](std::optional<platform::Error> error) {
        platform::Value::Dictionary userInfo{
            {"latency", platform::Value(GADElapsedMilliseconds(start, GADMillisecondsSinceBoot()))}};
        if (error) userInfo["error"] = GADJSONSafeError(*error);
        // Posted for failures and for refreshes that had nothing to ask for as well; the "error"
        // entry tells a failure apart. The progress flag is cleared afterwards, so an observer may
        // still find the refresh in progress.
        GADPostNotification(kGADCLDUpdateDidNotification, GADApplication::sharedInstance(), userInfo);
        self->lockQueue_->async([self] {
            self->refreshIsInProgress_ = false;
            // Set after failed refreshes too: it says that one has ended, not that a configuration
            // arrived.
            self->didRefreshSinceAppStart_ = true;
        });
    });
}

void GADRemoteConfigurationSource::refreshWithCompletionHandler(Completion completion) {
    const auto& storage = GADSQLStorage::sharedInstance();
    // Without an application identifier or a last ad unit there is nothing to ask for, so the
    // refresh ends without an error and without loading the page.
    if (GADRemoteConfigurationApplicationID().empty() &&
        storage->stringForKey(kGADLastRequestedAdUnitIDStorageKey).empty()) {
        completion(std::nullopt);
        return;
    }
    std::weak_ptr<GADRemoteConfigurationSource> weakSelf = weak_from_this();
    GADJSContextController::sharedInstance()->asyncSDKCoreContext(
        [weakSelf, completion = std::move(completion)](std::shared_ptr<GADSDKCoreContext> page,
                                                       std::optional<platform::Error> error) {
            if (error || !page) {
                const auto failure = error.value_or(GADInternalErrorWithCode(5));
                GADLogErrorEventWithFormat(GADEventContext::rootContext(), "Failed to load SDK Core. error: %@",
                                           failure);
                completion(failure);
                return;
            }
            auto self = weakSelf.lock();
            if (!self) {
                completion(std::nullopt);
                return;
            }
            // Both identifiers are read again because they may have changed while the page was
            // loading.
            const std::string appID = GADRemoteConfigurationApplicationID();
            const std::string adUnitID =
                GADSQLStorage::sharedInstance()->stringForKey(kGADLastRequestedAdUnitIDStorageKey);
            if (appID.empty() && adUnitID.empty()) {
                completion(std::nullopt);
                return;
            }
            platform::Value::Dictionary signals{{"start_signals_timestamp", platform::Value(GADSecondsSinceBoot())}};
            // Just one of the two is sent, and the ad unit serves when there is no application
            // identifier.
            if (!appID.empty()) {
                signals["app_id"] = appID;
            } else {
                signals["ad_unit_id"] = adUnitID;
            }
            // Read and cleared in one step on the lock queue, so one publisher request marks one
            // fetch, and a request that comes in afterwards marks the next. This must not run on
            // the lock queue itself, or sync would wait forever.
            self->lockQueue_->sync([&] {
                if (self->isConfigurationUpdatePublisherInitiated_) signals["is_init"] = true;
                self->isConfigurationUpdatePublisherInitiated_ = false;
            });
            const auto& application = GADApplication::sharedInstance();
            signals["pn"] = application->mainBundleIdentifier().value_or("");
            signals["version"] = application->version().value_or("");
            signals["js"] = kGADSDKRequestIdentifier;
            signals["experiment_ids"] = joined(GADExperimentIDs());
            // The page is the one handed over: a refresh in between must not split the work.
            auto fetch = [self, page, completion](platform::Value::Dictionary signals) {
                auto operation = GADOperation::make(
                    kUpdateOperationName, GADSettings::sharedInstance()->doubleForKey("scfasti"),
                    [page, signals](GADOperation::Finish finish) {
                        page->fetchRemoteConfigurationWithSignals(
                            signals, [finish](std::optional<platform::Value::Dictionary> answer,
                                              std::optional<platform::Error> error) {
                                // An absent answer stays an empty optional rather than a null
                                // value, and is passed on in the type that the completion below
                                // casts to.
                                std::optional<platform::Value> value;
                                if (answer) value = platform::Value(std::move(*answer));
                                finish(std::move(value), std::move(error));
                            });
                    },
                    [weakSelf = std::weak_ptr(self), completion](std::any result, std::optional<platform::Error> error) {
                        auto self = weakSelf.lock();
                        if (!self) {
                            completion(std::nullopt);
                            return;
                        }
                        std::optional<platform::Value> answer;
                        // The cast matches just the exact type std::optional<platform::Value>.
                        // With other contents, or an empty result, it gives a null pointer, the
                        // answer stays none and process() goes by the error.
                        if (auto* value = std::any_cast<std::optional<platform::Value>>(&result)) answer = *value;
                        self->process(answer, error, completion);
                    });
                operation->start();
            };
            if (GADSettings::sharedInstance()->boolForKey("fwd_to_cld")) {
                // The forwarded defaults are gathered on the main thread, and the fetch then moves
                // to a global queue so that the main thread does not carry the rest of the work.
                // The signals are copied into the closure, which is mutable so that it can add the
                // entry.
                GADRunOnMainThread([fetch, signals]() mutable {
                    signals["fwd_info"] = GADForwardedUserDefaults();
                    platform::DispatchQueue::global()->async([fetch, signals] { fetch(signals); });
                });
            } else {
                fetch(std::move(signals));
            }
        });
}

void GADRemoteConfigurationSource::process(const std::optional<platform::Value>& answer,
                                           const std::optional<platform::Error>& error, const Completion& completion) {
    auto outcome = GADProcessRemoteConfigurationAnswer(answer, error);
    if (outcome.configuration) {
        const bool keep = GADSettings::sharedInstance()->boolForKey("store_cld");
        auto self = shared_from_this();
        // Queued before the completion is called, and that completion queues the clearing of the
        // progress flag. Since the lock queue is serial, the new timestamp and configuration are
        // in place before this refresh clears the flag.
        lockQueue_->async([self, keep, configuration = std::move(*outcome.configuration)]() mutable {
            self->lastConfigurationRefreshTimestamp_ = platform::Clock::current().now();
            // With "store_cld" off the timestamp still advances, but the configuration held in
            // memory stays as it was.
            if (keep) self->appSettingsJSON_ = std::move(configuration);
        });
    }
    // The error is none both for an accepted configuration and for an empty answer.
    completion(outcome.error);
}

bool GADRemoteConfigurationSource::refreshIsInProgress() const {
    bool value = false;
    // Waits for the lock queue, so this getter and the two other reading ones below must not be
    // called from work running on that queue.
    lockQueue_->sync([&] { value = refreshIsInProgress_; });
    return value;
}

bool GADRemoteConfigurationSource::didRefreshSinceAppStart() const {
    bool value = false;
    lockQueue_->sync([&] { value = didRefreshSinceAppStart_; });
    return value;
}

void GADRemoteConfigurationSource::saveLastRequestedAdUnitIDIfNeeded(const std::string& adUnitID) {
    // The ad unit is a fallback for applications without a valid identifier of their own, so
    // nothing is stored for the others.
    if (!validatedApplicationID().empty()) return;
    GADSQLStorage::sharedInstance()->setString(adUnitID, kGADLastRequestedAdUnitIDStorageKey);
}

std::optional<platform::Value::Dictionary> GADRemoteConfigurationSource::appSettingsJSON() const {
    std::optional<platform::Value::Dictionary> value;
    // Copies the configuration under the lock queue, so the caller's value is not affected by a
    // later refresh. It is none until an answer has been accepted with "store_cld" on.
    lockQueue_->sync([&] { value = appSettingsJSON_; });
    return value;
}
