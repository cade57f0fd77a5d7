#pragma once
// The set-up state of one mediation adapter (or of the SDK itself, "GADMobileAds"), and the
// snapshot of all of them that SDK start hands to the application. Immutable values.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

enum class GADAdapterInitializationState : int64_t { NotReady = 0, Ready = 1 };

inline constexpr const char* kGADMobileAdsAdapterName = "GADMobileAds";

class GADAdapterStatus {
public:
    // Versions come from the adapter class of that name, when it answers them.
    GADAdapterStatus(GADAdapterInitializationState state, double latency, std::optional<std::string> statusDescription,
                     std::string adapterName);

    const std::string& adapterName() const { return adapterName_; }
    const std::optional<std::string>& statusDescription() const { return statusDescription_; }
    GADAdapterInitializationState state() const { return state_; }
    // Seconds from the start of initialization to the update that set it; 0 when none did.
    double latency() const { return latency_; }
    const std::optional<std::string>& adapterVersion() const { return adapterVersion_; }
    const std::optional<std::string>& SDKVersion() const { return SDKVersion_; }

    // "<GADAdapterStatus: 0x…; state = Not Ready;reason>".
    std::string description() const;

    // Same state and status description; name, latency and versions are not compared.
    bool operator==(const GADAdapterStatus& other) const {
        return state_ == other.state_ && statusDescription_ == other.statusDescription_;
    }

private:
    std::string adapterName_;
    std::optional<std::string> statusDescription_;
    GADAdapterInitializationState state_;
    double latency_;
    std::optional<std::string> adapterVersion_;
    std::optional<std::string> SDKVersion_;
};

struct GADInitializationStatus {
    std::map<std::string, GADAdapterStatus> adapterStatusesByClassName;

    // Each name not ready, without latency or description.
    static GADInitializationStatus withClassNames(const std::vector<std::string>& names);
    GADInitializationStatus statusWithEntry(const GADAdapterStatus& status, const std::string& name) const;
    bool operator==(const GADInitializationStatus&) const = default;
};
