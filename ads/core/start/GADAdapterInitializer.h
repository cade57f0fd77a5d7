#pragma once
// Starts the mediation adapters the application linked (classes in the class registry that
// conform to "GADMediationAdapter") and reports their statuses by class name. The statuses are
// fixed by the first start of the process; every start's completion is called once with them.
// Thread-safe.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

enum class GADAdapterInitializationState { NotReady = 0, Ready = 1 };

struct GADAdapterStatus {
    GADAdapterInitializationState state = GADAdapterInitializationState::NotReady;
    std::string description;
    bool operator==(const GADAdapterStatus&) const = default;
};

struct GADInitializationStatus {
    std::map<std::string, GADAdapterStatus> adapterStatusesByClassName;
    bool operator==(const GADInitializationStatus&) const = default;
};

class GADAdapterInitializer {
public:
    using Completion = std::function<void(const GADInitializationStatus& status)>;

    static GADAdapterInitializer& sharedInstance();

    void startWithMediationInitializationEnabled(bool enabled, Completion completion);
    GADInitializationStatus status() const;

private:
    GADAdapterInitializer() = default;

    mutable std::mutex lock_;
    bool started_ = false;
    GADInitializationStatus status_;
};
