/*
 * Sets up the mediation adapters named in the remote configuration once per initializer and tracks
 * the state and latency of each. Start leads to a fetch operation, which takes cached settings or
 * waits for an update, and then to one timed operation per adapter. The status, the start time and
 * the observer are confined to the serial lockQueue_, so code already on that queue must not call
 * anything that syncs onto it. The completion group stays occupied from construction until the
 * fetch and the adapter operations it created have ended, and start completions wait for it.
 */
#include "ads/mediation/setup/GADAdapterInitializer.h"

#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/dispatch/GADOperation.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLogger.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/core/storage/GADCLDCache.h"
#include "ads/measure/performance/GADPerformanceMetrics.h"
#include "ads/measure/performance/GADPerformanceSample.h"
#include "ads/mediation/registry/GADAdapterInstances.h"
#include "ads/mediation/registry/GADMediationServerConfiguration.h"
#include "ads/request/load/GADRemoteConfigurationSource.h"
#include "ads/request/signals/GADAdapterVersionSignalSource.h"
#include "platform/core/Clock.h"
#include "platform/foundation/ClassRegistry.h"

using platform::Value;

namespace {

constexpr const char* kFetchSettingsOperation = "com.zivire.vorov.n.fetch-settings-from-remote-configuration";
constexpr const char* kSetUpAdapterOperation = "com.zivire.vorov.n.set-up-adapter";
constexpr const char* kMissingApplicationIdentifier = "Application is missing a valid GADApplicationIdentifier.";

platform::Error settingsNotReceivedError() {
    return GADErrorWithCode(11, std::string("Failed to receive adapter initialization settings."));
}

}  // namespace

// Gives nullopt when "config" is absent or no dictionary. An empty dictionary still counts as
// received settings: {"config": {}} leads to a successful fetch with no adapters to set up. The
// result is a copy because the dictionary it is read from is local.
std::optional<Value::Dictionary> GADCachedAdapterInitializationSettings() {
    const Value::Dictionary settings = GADCLDCachedInitializerSettings();
    auto it = settings.find("config");
    if (it == settings.end() || !it->second.isDictionary()) return std::nullopt;
    return *it->second.asDictionary();
}

GADAdapterInitializer& GADAdapterInitializer::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static auto* instance = new std::shared_ptr<GADAdapterInitializer>(make());
    return **instance;
}

// A shared_ptr has to own the object, because the asynchronous blocks reach it through
// weak_from_this() and would otherwise find nothing and do no work.
std::shared_ptr<GADAdapterInitializer> GADAdapterInitializer::make() {
    return std::shared_ptr<GADAdapterInitializer>(new GADAdapterInitializer());
}

GADAdapterInitializer::GADAdapterInitializer()
    : lockQueue_(platform::DispatchQueue::makeSerial("com.zivire.vorov.n.adapter-init", platform::QoS::Utility)),
      status_(GADInitializationStatus::withClassNames({kGADMobileAdsAdapterName})) {
    // Keeps the group occupied before anything has started, so a completion cannot fire early. It
    // is balanced by one leave: in the disabled branch of the start, or at the end of the fetch
    // operation.
    completionGroup_.enter();
}

// Only the first call starts the work; later calls have their enabled value ignored and just add a
// completion, which fires at once if the group is already empty. An empty completion is allowed.
void GADAdapterInitializer::startWithMediationInitializationEnabled(bool enabled, Completion completion) {
    GADEventLogger::sharedInstance();
    std::weak_ptr<GADAdapterInitializer> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf, enabled] {
        auto self = weakSelf.lock();
        // The timestamp doubles as the started flag. Testing and setting it on the serial queue
        // lets one of two concurrent starts through; a second pass would leave the group without a
        // matching enter.
        if (!self || self->startTimestamp_) return;
        self->startTimestamp_ = platform::Clock::current().now();
        const std::shared_ptr<GADSettings>& settings = GADSettings::sharedInstance();
        const bool setUpEnabled = enabled && settings->boolForKey("gads:adapter_init:enabled");
        // Does not depend on setUpEnabled, so metrics can be sampled even when adapter set-up is
        // switched off.
        if (settings->boolForKey("gads:adapter_init:collect_metrics") && GADEventLogger::sharedInstance()->synchronousEnabled()) {
            const double interval = settings->doubleForKey("gads:adapter_init:metrics_interval");
            GADRunOnMainThread([interval] {
                GADCollectPerformanceSample(GADPerformanceMetrics::make(), interval, kGADSDKSetUpCollectMetricsDidNotification);
            });
        }
        if (!setUpEnabled) {
            // The state change is queued on lockQueue_ before the group is left, and the
            // completions are notified on that same queue, so their snapshot already shows this
            // entry as ready.
            self->adapterDidBecomeReady(kGADMobileAdsAdapterName);
            self->completionGroup_.leave();
            return;
        }
        // Moves off lockQueue_ because the set-up path syncs onto it in adapterForName, which
        // would deadlock from a block running there.
        platform::DispatchQueue::global()->async([self] {
            const int64_t stamp = GADMillisecondsSinceBoot();
            GADPostNotification(kGADSDKSetUpWillNotification, GADEventContext::rootContext());
            self->fetchSettings();
            self->completionGroup_.notify(platform::DispatchQueue::global(), [stamp] {
                GADPostNotification(kGADSDKSetUpDidNotification, GADEventContext::rootContext(),
                                    Value::Dictionary{{"latency", Value(GADMillisecondsSinceBoot() - stamp)}});
            });
        });
    });
    if (!completion) return;
    // The snapshot is taken on lockQueue_, where status_ may be read, and the completion is then
    // called from a global queue so that it can call status() without deadlock. If the initializer
    // is gone by then, the completion is not called.
    completionGroup_.notify(lockQueue_, [weakSelf, completion = std::move(completion)] {
        auto self = weakSelf.lock();
        if (!self) return;
        GADInitializationStatus snapshot = self->status_;
        platform::DispatchQueue::global()->async([completion, snapshot] { completion(snapshot); });
    });
}

// Waits for the state changes queued so far, so a caller sees its own earlier updates. It must not
// be called from a block on lockQueue_. The optional lets the value be constructed inside the
// block.
GADInitializationStatus GADAdapterInitializer::status() const {
    std::optional<GADInitializationStatus> status;
    lockQueue_->sync([&] { status = status_; });
    return *status;
}

// Ends in one of three ways: settings are available, a finished refresh brought none, or the
// time-out passes while waiting for an update. Adapters can still be set up by an update that
// comes after the time-out, because the observer outlives the operation.
void GADAdapterInitializer::fetchSettings() {
    const bool applicationIdentifierMissing = !GADMobileAds::sharedInstance().zuvedoRivudiVavAppID();
    std::weak_ptr<GADAdapterInitializer> weakSelf = weak_from_this();
    auto operation = GADOperation::make(
        kFetchSettingsOperation, GADSettings::sharedInstance()->doubleForKey("gads:adapter_init:cld_timeout"),
        [weakSelf, applicationIdentifierMissing](GADOperation::Finish finish) {
            auto self = weakSelf.lock();
            if (!self) {
                finish({}, settingsNotReceivedError());
                return;
            }
            if (applicationIdentifierMissing) {
                // Only records the reason, with latency 0; the fetch goes on, and usable settings
                // still turn this entry ready.
                self->updateDescription(kMissingApplicationIdentifier, kGADMobileAdsAdapterName, false);
            }
            auto observer = std::make_shared<GADObserverCollection>();
            // Registered before the cache is read, so an update that lands between the two steps
            // is not missed. If both paths then deliver settings, adapterForName drops the names
            // it has already seen. The callback holds the initializer weakly because the
            // initializer comes to own the observer.
            observer->addObserverForName(kGADCLDUpdateDidNotification, GADObserverCollection::allObjects(), nullptr,
                                         [weakSelf, finish](const GADNotification&) {
                                             auto self = weakSelf.lock();
                                             if (!self) return;
                                             if (auto settings = GADCachedAdapterInitializationSettings()) {
                                                 self->initializeAdaptersWithSettings(*settings);
                                                 finish({}, std::nullopt);
                                             } else {
                                                 finish({}, settingsNotReceivedError());
                                             }
                                         });
            if (auto settings = GADCachedAdapterInitializationSettings()) {
                self->initializeAdaptersWithSettings(*settings);
                finish({}, std::nullopt);
            } else if (GADRemoteConfigurationSource::sharedInstance()->didRefreshSinceAppStart()) {
                // The refresh is over without settings, so waiting for the time-out would gain
                // nothing. When no refresh has happened yet, neither branch finishes and the
                // operation stays open for the observer or the time-out.
                finish({}, settingsNotReceivedError());
            }
            // The field belongs to lockQueue_, so it is set there; the block keeps the observer
            // alive until then.
            self->lockQueue_->async([self, observer] { self->configurationObserver_ = observer; });
        },
        [weakSelf, applicationIdentifierMissing](std::any, std::optional<platform::Error> error) {
            auto self = weakSelf.lock();
            if (!self) return;
            if (error) {
                // A missing identifier is reported in preference to the general message, since it
                // names a cause the application can act on. The change has no effect on an entry
                // that is already ready.
                self->updateDescription(applicationIdentifierMissing ? kMissingApplicationIdentifier
                                                                     : "Could not retrieve application configuration data.",
                                        kGADMobileAdsAdapterName, true);
            }
            // Balances the enter of the constructor. It also runs after an error, so that waiting
            // completions are released when no settings arrive.
            self->completionGroup_.leave();
        });
    operation->start();
}

// Creates all the operations before starting any, and returns before they finish. Creation enters
// the completion group, and callers finish the fetch only after this returns, so the group cannot
// run empty between the fetch and the adapters. For {"A": {...}, "B": 3} with A already known,
// only B can get an operation, with empty data.
void GADAdapterInitializer::initializeAdaptersWithSettings(const Value::Dictionary& config) {
    std::vector<std::shared_ptr<GADOperation>> operations;
    for (const auto& [name, value] : config) {
        // Data that is no dictionary is read as data without credentials.
        const Value::Dictionary* data = value.asDictionary();
        if (auto operation = setUpOperationForAdapter(name, data ? *data : Value::Dictionary{})) operations.push_back(operation);
    }
    if (!operations.empty()) {
        platform::DispatchQueue::global(platform::QoS::Background)->async([operations] {
            for (const auto& operation : operations) operation->start();
        });
    }
    // This entry stands for the configuration having been handled; it does not wait for the
    // adapters, which have entries of their own.
    adapterDidBecomeReady(kGADMobileAdsAdapterName);
}

// Claims the name and returns the adapter's set-up function, or an empty function when there is
// nothing to run: the name is already known, the class is unusable, or it has no set-up method.
std::function<GADMediationAdapterSetUp> GADAdapterInitializer::adapterForName(const std::string& name) {
    bool known = false;
    // The check and the insertion share one block on the serial queue, so two overlapping settings
    // passes cannot both claim an adapter. Entries are not removed afterwards, so a failed adapter
    // is not tried again by a later update.
    lockQueue_->sync([&] {
        known = status_.adapterStatusesByClassName.count(name) > 0;
        if (!known) {
            status_ = status_.statusWithEntry(
                GADAdapterStatus(GADAdapterInitializationState::NotReady, 0, "Initialization in progress.", name), name);
        }
    });
    if (known) return {};
    const platform::ClassRegistry& registry = platform::ClassRegistry::shared();
    if (!registry.classExists(name) || !registry.conformsToProtocol(name, kGADMediationAdapterProtocol)) {
        updateDescription("No such adapter in the application.", name, false);
        return {};
    }
    auto setUp = registry.classMethod<GADMediationAdapterSetUp>(name, kGADSetUpWithConfigurationSelector);
    // A conforming adapter without a set-up method has nothing to wait for and counts as ready
    // straight away.
    if (!setUp) adapterDidBecomeReady(name);
    return setUp;
}

// Returns null when there is nothing to run, and then no notification is posted and the group is
// not entered. A returned operation has to be started, because only its completion leaves the
// group again.
std::shared_ptr<GADOperation> GADAdapterInitializer::setUpOperationForAdapter(const std::string& name,
                                                                            const Value::Dictionary& data) {
    std::function<GADMediationAdapterSetUp> setUp = adapterForName(name);
    if (!setUp) return nullptr;
    auto configuration = std::make_shared<const GADMediationServerConfiguration>(data);
    auto context = GADEventContext::make(GADEventContext::rootContext(), "adapter");
    context->setUserInfoObject(Value(name), "ancn");
    // Taken when the operation is created, so the reported latency includes the time spent waiting
    // to be started.
    const int64_t stamp = GADMillisecondsSinceBoot();
    GADPostNotification(kGADAdapterSetUpWillNotification, context);
    completionGroup_.enter();

    std::weak_ptr<GADAdapterInitializer> weakSelf = weak_from_this();
    return GADOperation::make(
        kSetUpAdapterOperation, GADSettings::sharedInstance()->doubleForKey("gads:adapter_init:timeout"),
        [weakSelf, name, setUp, configuration](GADOperation::Finish finish) {
            const auto& raisingClasses = GADAdapterVersionSignalSource::sharedInstance();
            // An adapter recorded as raising is failed without being called.
            if (raisingClasses->doesAdapterClassRaiseExceptions(name)) {
                finish({}, GADInternalErrorWithCode(1, GADStringWithFormat(
                                                           "Adapter previously raised an exception. Not attempting setup. Adapter Name: %@",
                                                           name)));
                return;
            }
            // Off the operation's thread, so that its time-out is armed whatever the adapter does.
            platform::DispatchQueue::global(platform::QoS::Background)->async([weakSelf, name, setUp, configuration, finish] {
                // Success is recorded here and failure in the operation's completion below. An
                // adapter that answers successfully after its time-out therefore still moves from
                // not ready to ready, although the operation has already ended with an error.
                auto handler = [weakSelf, name, finish](std::optional<platform::Error> error) {
                    // Ready is queued before the operation completes, so that the snapshot the
                    // completion group hands out holds it.
                    if (!error) {
                        if (auto self = weakSelf.lock()) self->adapterDidBecomeReady(name);
                    }
                    finish({}, error);
                };
                if (auto exception = GADCallAdapter([&] { setUp(configuration, handler); })) {
                    // Recording the name makes the check above refuse this adapter from then on.
                    // If the adapter had already reported success before raising, its ready state
                    // stays.
                    GADAdapterVersionSignalSource::sharedInstance()->registerAdapterClassNameRaisingException(name);
                    finish({}, GADInternalErrorWithCode(
                                   1, GADStringWithFormat("Adapter raised an exception during setup. Adapter: %@, Exception: %@",
                                                          name, *exception)));
                }
            });
        },
        [weakSelf, name, context, stamp](std::any, std::optional<platform::Error> error) {
            // The notification is posted even if the initializer is gone, since the context and
            // the start stamp are captured by value.
            Value::Dictionary userInfo{{"latency", Value(GADMillisecondsSinceBoot() - stamp)}};
            auto self = weakSelf.lock();
            if (error) {
                if (self) {
                    self->updateDescription(GADStringWithFormat("Adapter failed to initialize. %@", error->localizedDescription()),
                                            name, true);
                }
                userInfo["error"] = Value(error->localizedDescription());
                context->setUserInfoObject(Value(error->localizedDescription()), "error");
            }
            GADPostNotification(kGADAdapterSetUpDidNotification, context, userInfo);
            // Comes last, after the failure text is queued and the adapter's notification is
            // posted, so whatever waits for the group runs after both. It is reached on success
            // and on error alike.
            if (self) self->completionGroup_.leave();
        });
}

void GADAdapterInitializer::adapterDidBecomeReady(const std::string& name) {
    setState(GADAdapterInitializationState::Ready, std::nullopt, true, name);
}

void GADAdapterInitializer::updateDescription(const std::string& description, const std::string& name,
                                              bool includingLatency) {
    setState(GADAdapterInitializationState::NotReady, description, includingLatency, name);
}

// Queues the change, so it returns before the status is altered. Latency is measured when the
// block runs, and is stored as 0 when the caller does not ask for it.
void GADAdapterInitializer::setState(GADAdapterInitializationState state, std::optional<std::string> description,
                                     bool updateLatency, const std::string& name) {
    std::weak_ptr<GADAdapterInitializer> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf, state, description = std::move(description), updateLatency, name] {
        auto self = weakSelf.lock();
        if (!self) return;
        auto it = self->status_.adapterStatusesByClassName.find(name);
        // Ready is final: a later error or a second ready report changes neither the state nor its
        // latency. An entry that timed out is not ready, so a late success can still replace it.
        if (it != self->status_.adapterStatusesByClassName.end() &&
            it->second.state() == GADAdapterInitializationState::Ready) {
            return;
        }
        const double latency = updateLatency ? self->timeIntervalSinceInitializationStart() : 0;
        self->status_ = self->status_.statusWithEntry(GADAdapterStatus(state, latency, description, name), name);
    });
}

// Reads startTimestamp_ and so belongs on lockQueue_. A start at 100.0 and a clock of 102.5 give
// 2.5; before any start the result is 0.
double GADAdapterInitializer::timeIntervalSinceInitializationStart() const {
    return startTimestamp_ ? platform::Clock::current().now() - *startTimestamp_ : 0;
}
