#pragma once
// The quality signals of the application's ad traffic: a request sequence number, request
// counts, a quality session with its length, click timings, and per ad unit the download time of
// the last response and the clicks counted. It is the per-request source "rs", whose signal
// writes "quality_signals" {"app": ...}. It learns about requests, clicks and the application's
// life from the SDK's bus.
//
// Contract:
//  - Every field except the sequence number lives on the serial lock queue: observers hop onto it
//    asynchronously, the signal and statisticsForAdUnitID read it synchronously, so a signal
//    written after a post on the same thread sees that post's effect.
//  - The sequence number is an atomic counter, as measurement pings take numbers from other
//    threads.
//  - A load without a "treq" stamp (an ad string rendered without a network request) leaves the
//    ad unit's "dload" unchanged rather than reporting the device's uptime.

#include <atomic>
#include <memory>
#include <string>

#include "ads/core/events/GADApplicationLeaveNotification.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/request/signals/GADSignalSource.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Value.h"

class GADAdContent;
class GADSQLStorage;

inline constexpr const char* kGADAdClickDidNotification = "com.zivire.ad.click.did";
inline constexpr const char* kGADPriorRequestCountInSessionKey = "GADRequestStatisticsSignals.priorRequestCountInSession";
inline constexpr const char* kGADLastEngagementDeviceTimeKey = "stats_last_engagement_device_time";
inline constexpr const char* kGADFirstRequestTimeInSessionKey = "stats_first_request_time_in_session";

class GADRequestStatisticsSignals : public GADSignalSource,
                                    public std::enable_shared_from_this<GADRequestStatisticsSignals> {
public:
    static const std::shared_ptr<GADRequestStatisticsSignals>& sharedInstance();
    // An instance on its own store, observing the bus from now on.
    static std::shared_ptr<GADRequestStatisticsSignals> make(std::shared_ptr<GADSQLStorage> storage);

    // The default global queue and a block answering this object's signal.
    bool getSignalUpdateQueue(std::shared_ptr<platform::DispatchQueue>& queue,
                              GADSignalCreationBlock& signalCreationBlock) override;
    // Counts one request and merges its "quality_signals" into the dictionary.
    void addSignalEntriesToMutableDictionary(platform::Value::Dictionary& dictionary);

    // The current number, then one more; the first call gives 1.
    int64_t nextSequenceNumber();
    // A copy of the ad unit's record ("dload", "pcc"), or an empty dictionary.
    platform::Value::Dictionary statisticsForAdUnitID(const std::string& adUnitID) const;

private:
    explicit GADRequestStatisticsSignals(std::shared_ptr<GADSQLStorage> storage);
    void observe();
    void addSynchronizedObserver(const std::string& name, bool fromServerRequest, bool fromAdContent,
                                 std::function<void(GADRequestStatisticsSignals&, const GADNotification&)> handler);
    platform::Value::Dictionary* addAdUnitToStatistics(const std::string& adUnitID);
    void handleRequestLoaded(const GADNotification& notification);
    void recordClickForAd(const std::shared_ptr<GADAdContent>& ad);
    void endClickEventForAd(const std::shared_ptr<GADAdContent>& ad);
    void addClickDataToArray(platform::Value::Dictionary record);
    void recordEngagement();
    void resetQualitySessionIfNeededWithDeviceRebooted(bool deviceRebooted);
    void resetQualitySession();
    platform::Value::Dictionary appStatistics();
    void updateRequestTimeMetrics();

    std::shared_ptr<GADSQLStorage> storage_;
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::atomic<int64_t> sequenceNumber_{1};
    int64_t previousRequestCount_ = 0;
    std::weak_ptr<GADAdContent> appExitingAd_;
    std::weak_ptr<GADAdContent> lastClickedAd_;
    platform::Value::Array clickEventsArray_;
    platform::Value::Dictionary applicationMetrics_;
    platform::Value::Dictionary adUnitIDToStatistics_;
    GADObserverCollection observers_;
    bool qualitySessionPersistsAcrossAppSessions_ = false;
    double lastUserEngagementTimeSinceBoot_ = 0;
    double firstRequestTimeSinceBoot_ = 0;
    int64_t priorRequestsInSession_ = 0;
};
