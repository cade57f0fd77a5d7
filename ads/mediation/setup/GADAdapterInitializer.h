#pragma once
// Starts the mediation adapters the remote configuration names ("initializer_settings" →
// "config": class name → server data) and keeps each one's status, plus the SDK's own entry
// "GADMobileAds". The first start of the process waits a bounded time for the configuration,
// runs one timed set-up operation per named class and hands every start's completion a
// snapshot of the statuses once all operations have finished or timed out.
//
// Contract:
//  - Statuses change only on the serial lock queue "com.zivire.vorov.n.adapter-init"; readers
//    get immutable snapshots. Ready is final.
//  - Each class is tried once per process; later configuration updates only add classes.
//  - An adapter's set-up call runs on a queue of its own: an adapter that blocks in it still
//    times out, and does not hold up the others or the start's completion.
//  - Adapters may call back on any thread, once; a success after the time-out still turns the
//    adapter ready.
//  - With "gads:adapter_init:collect_metrics" on and event logging sampled in, the first start
//    also takes one performance sample of "gads:adapter_init:metrics_interval" seconds, whether
//    or not adapters are set up.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/mediation/protocols/GADMediationAdapter.h"
#include "ads/mediation/setup/GADAdapterStatus.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Value.h"

class GADOperation;

inline constexpr const char* kGADSDKSetUpWillNotification = "com.zivire.ruz-sdk.set-up.will";
inline constexpr const char* kGADSDKSetUpDidNotification = "com.zivire.ruz-sdk.set-up.did";
inline constexpr const char* kGADSDKSetUpCollectMetricsDidNotification = "com.zivire.ruz-sdk.set-up.collect-metrics.did";
inline constexpr const char* kGADAdapterSetUpWillNotification = "com.zivire.mediation-adapter.set-up.will";
inline constexpr const char* kGADAdapterSetUpDidNotification = "com.zivire.mediation-adapter.set-up.did";

class GADAdapterInitializer : public std::enable_shared_from_this<GADAdapterInitializer> {
public:
    using Completion = std::function<void(const GADInitializationStatus& status)>;

    static GADAdapterInitializer& sharedInstance();
    // An initializer of its own (its own first start), for tests.
    static std::shared_ptr<GADAdapterInitializer> make();

    // The completion runs on a global queue.
    void startWithMediationInitializationEnabled(bool enabled, Completion completion);
    GADInitializationStatus status() const;

private:
    GADAdapterInitializer();

    void fetchSettings();
    void initializeAdaptersWithSettings(const platform::Value::Dictionary& config);
    std::shared_ptr<GADOperation> setUpOperationForAdapter(const std::string& name, const platform::Value::Dictionary& data);
    std::function<GADMediationAdapterSetUp> adapterForName(const std::string& name);
    void adapterDidBecomeReady(const std::string& name);
    void updateDescription(const std::string& description, const std::string& name, bool includingLatency);
    void setState(GADAdapterInitializationState state, std::optional<std::string> description, bool updateLatency,
                  const std::string& name);
    // Lock queue only.
    double timeIntervalSinceInitializationStart() const;

    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    GADInitializationStatus status_;  // lock queue
    platform::DispatchGroup completionGroup_;
    std::optional<double> startTimestamp_;                      // lock queue
    std::shared_ptr<GADObserverCollection> configurationObserver_;  // lock queue
};

// The adapter settings of the configuration cache: the "config" dictionary of
// "initializer_settings", when there is one.
std::optional<platform::Value::Dictionary> GADCachedAdapterInitializationSettings();
