#pragma once
// How one ad configuration's render went: its timing, its exit status, its network entry of the
// response information, an "adapter" event context, and its conversion pings (no-fill when it
// failed or lost, late-load on request). Each statistics contributes its part to the
// "gw_adnetstatus" macro of the fill and no-fill URLs: "allocation.status.latencyMs.ruleLine",
// with the adapter's own error code appended when there is one.
//
// Driven from the rendering bundle's lock queue; the first end of timing wins (an atomic flag
// settles a race with the time-out path), except that a status of 9 (still rendering when the
// bundle decided) is replaced by the render's own later end. Thread-safe.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class GADAdNetworkResponseInfo;
class GADEventContext;

inline constexpr const char* kGADAdConfigurationLoadDidNotification = "com.zivire.ad-configuration.load.did";

// Exit statuses of a configuration's render.
enum GADRenderExitStatus : int64_t {
    GADRenderExitStatusNotEnded = -1,
    GADRenderExitStatusLoaded = 0,
    GADRenderExitStatusError = 1,
    GADRenderExitStatusTimedOut = 2,
    GADRenderExitStatusInvalidRequest = 3,
    GADRenderExitStatusNoAds = 6,
    GADRenderExitStatusLoadedButLost = 8,
    GADRenderExitStatusRenderingWhenDecided = 9,
};

class GADAdConfigurationRenderStatistics : public platform::Object {
public:
    using List = std::vector<std::shared_ptr<GADAdConfigurationRenderStatistics>>;

    static std::shared_ptr<GADAdConfigurationRenderStatistics> make(const platform::Value::Dictionary& adConfiguration,
                                                                    std::shared_ptr<GADEventContext> parentContext);

    void startTiming();
    void endTimingWithExitStatus(int64_t exitStatus, std::optional<platform::Error> error);
    // A loaded configuration that an earlier one beat becomes status 8.
    void updateExitStatusToLoadedButLostIfNecessary();
    void updateFillURLStatisticsStringWithExitStatus(int64_t exitStatus);
    void updateAdNetworkClassName(const std::string& className);
    // Only when the render failed, lost or was cut off (an error, or status 8 or 9).
    void pingNoFillConversionURLsWithPreviousAdNetworks(const List& previousAdNetworks);
    void pingLateLoadConversionURLs();

    const std::shared_ptr<GADEventContext>& context() const { return adapterContext_; }
    const std::string& allocationIdentifier() const { return allocationIdentifier_; }
    std::optional<std::string> fillURLStatisticsString() const;
    const std::shared_ptr<GADAdNetworkResponseInfo>& networkResponseInfo() const { return networkResponseInfo_; }
    std::string adapterVersion() const;
    int64_t exitStatus() const;
    std::optional<platform::Error> error() const;

    GADAdConfigurationRenderStatistics(const platform::Value::Dictionary& adConfiguration,
                                       std::shared_ptr<GADEventContext> parentContext);

private:
    // Seconds, at least 0.001.
    double latencySince(int64_t startMilliseconds, int64_t* elapsedMilliseconds) const;
    void updateFillURLStatisticsStringLocked(int64_t exitStatus);
    void pingURLStrings(const std::optional<std::vector<std::string>>& urlStrings, const List& statistics,
                        double elapsedSeconds) const;

    std::atomic<bool> hasEndedRenderTiming_{false};
    const std::string ruleLineExternalID_;
    std::atomic<int64_t> startTimestampMilliseconds_{0};
    const std::optional<std::vector<std::string>> nofillURLs_;
    const std::optional<std::vector<std::string>> lateLoadURLs_;
    const std::shared_ptr<GADEventContext> adapterContext_;
    const std::string allocationIdentifier_;
    const std::shared_ptr<GADAdNetworkResponseInfo> networkResponseInfo_;
    mutable std::mutex lock_;
    int64_t exitStatus_ = GADRenderExitStatusNotEnded;
    std::optional<platform::Error> error_;
    double latency_ = 0;
    std::optional<std::string> fillURLStatisticsString_;
    std::string adapterVersion_;
};

// The URL strings with "@gw_adnetstatus@" replaced by the statistics strings of the list joined
// with "_" and "@gw_ttr@" by the elapsed milliseconds, then the measurement session macros filled
// (GADURLStringsWithSessionParameters); nothing for nothing.
std::optional<std::vector<std::string>> GADConversionURLsWithFillStatistics(
    const std::optional<std::vector<std::string>>& urlStrings, const GADAdConfigurationRenderStatistics::List& statistics,
    double elapsedSeconds);

