#pragma once
// One network of a load's waterfall: which network and ad source answered, how long its render
// took and how it failed. Made from the ad configuration by the render statistics, which keep
// it up to date while the render runs; the application reads it afterwards. Thread-safe.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class GADAdNetworkResponseInfo {
public:
    GADAdNetworkResponseInfo(std::optional<std::string> adSourceName, std::optional<std::string> adSourceID,
                             std::optional<std::string> adSourceInstanceName,
                             std::optional<std::string> adSourceInstanceID,
                             platform::Value::Dictionary adUnitMapping);

    // Public getters: each reports its public call first.
    std::optional<std::string> adNetworkClassName() const;
    std::optional<std::string> adSourceName() const;
    std::optional<std::string> adSourceID() const;
    std::optional<std::string> adSourceInstanceName() const;
    std::optional<std::string> adSourceInstanceID() const;
    platform::Value::Dictionary adUnitMapping() const;
    std::optional<platform::Error> error() const;
    double latency() const;

    void setAdNetworkClassName(std::optional<std::string> name);
    void setError(std::optional<platform::Error> error);
    void setLatency(double seconds);

    std::string description() const;
    platform::Value::Dictionary dictionaryRepresentation() const;

private:
    mutable std::mutex lock_;
    std::optional<std::string> adNetworkClassName_;
    const std::optional<std::string> adSourceName_;
    const std::optional<std::string> adSourceID_;
    const std::optional<std::string> adSourceInstanceName_;
    const std::optional<std::string> adSourceInstanceID_;
    const platform::Value::Dictionary adUnitMapping_;
    std::optional<platform::Error> error_;
    double latency_ = 0;
};

// "%@" of an optional error: Foundation's error description, "(null)" without one.
std::string GADErrorDescription(const std::optional<platform::Error>& error);
