#pragma once
// The application-level configuration: fetched through the SDK Core page, validated
// (GADRemoteConfigurationAnswer.h), kept in the configuration cache with its time to live, and
// announced after every fetch with "com.zivire.cld.update.did" (object: the application; user
// info "latency" in milliseconds and "error" when the fetch failed). It refreshes when the SDK is
// started, when an ad is loaded and the last success is older than
// "gads:app_settings_stale_time", and when the cache expires.
//
// Contract: one fetch at a time (a changed application identifier may start a second); every
// field lives on the serial queue "com.zivire.vorov.n.remote-configuration"; the fetch runs on a
// global queue, bounded by "scfasti" seconds (internal error 17). A failed fetch keeps the
// previous cache and leaves the staleness clock alone, so the next refresh tries again.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

inline constexpr const char* kGADCLDUpdateDidNotification = "com.zivire.cld.update.did";

class GADRemoteConfigurationSource : public std::enable_shared_from_this<GADRemoteConfigurationSource> {
public:
    using Completion = std::function<void(std::optional<platform::Error> error)>;

    static const std::shared_ptr<GADRemoteConfigurationSource>& sharedInstance();

    // Start-up: marks the next fetch as the first of a start, and fetches even while a fetch runs
    // when the application identifier differs from the one the stored configuration is for.
    void refreshFromPublisherRequest();
    // Fetches unless the last successful fetch is younger than the stale time.
    void refresh();
    void refreshIfNeededWithAppIDChanged(bool appIDChanged);
    // One fetch, without the announcement.
    void refreshWithCompletionHandler(Completion completion);
    bool didRefreshSinceAppStart() const;
    // Synchronous on the lock queue, so it sees every refresh queued before the call.
    bool refreshIsInProgress() const;
    // Remembered only while no application identifier is configured.
    void saveLastRequestedAdUnitIDIfNeeded(const std::string& adUnitID);
    // The last accepted configuration, whole (none with "store_cld" off).
    std::optional<platform::Value::Dictionary> appSettingsJSON() const;

private:
    GADRemoteConfigurationSource();
    void observeExpiry();
    void startRefresh();
    void fetchWithSignals(platform::Value::Dictionary signals, Completion completion);
    void process(const std::optional<platform::Value>& answer, const std::optional<platform::Error>& error,
                 const Completion& completion);

    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    GADObserverCollection observers_;
    // Lock queue only.
    bool isConfigurationUpdatePublisherInitiated_ = false;
    bool refreshIsInProgress_ = false;
    bool didRefreshSinceAppStart_ = false;
    std::optional<platform::Value::Dictionary> appSettingsJSON_;
    std::optional<double> lastConfigurationRefreshTimestamp_;
};

// The application identifier of the Info.plist, else the one the stored configuration is for.
std::string GADRemoteConfigurationApplicationID();
