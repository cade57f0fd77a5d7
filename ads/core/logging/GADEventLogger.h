#pragma once
// The SDK's telemetry recorder. In a sampled share of processes (setting
// "logger_reporting_probability", drawn once per process) it records the bus notifications whose
// names the setting "logger_whitelisted_events" lists, keeps the records in a bounded queue and
// hands them in batches to the SDK Core page.
//
// Contract:
//  - All event state lives on the serial queue "com.zivire.vorov.n.event_logger"; notification
//    blocks only capture what they need and hop there.
//  - The flush scheduler is created, started and stopped on the main thread; its flushes run on
//    the logger's queue.
//  - At logger_max_event_count records a new arrival first forces a flush and is dropped when the
//    flush fails; the first drop of the process appends one "gadn-dropped-events" marker.
//  - Every enable tells the SDK's entry that it is ready, so the public-API calls it buffered go
//    out.
//  - Events of an ad request ("ad_request" component) are held until the request's
//    "com.zivire.server-request.load.did" record arrives, then queued together in arrival order.
//    A held batch whose closing record never arrives is discarded once it is older than the flush
//    interval (checked on every arrival and every flush tick), so held batches stay bounded.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Value.h"

class GADEventContext;
class GADScheduler;

inline constexpr const char* kGADDroppedEventsName = "gadn-dropped-events";
inline constexpr const char* kGADServerRequestLoadDidNotification = "com.zivire.server-request.load.did";

// Receives flushed batches: the SDK Core page ("zivire.vira.logging.postEvents").
class GADEventLogPosting {
public:
    virtual ~GADEventLogPosting() = default;
    virtual void postEventLogs(const platform::Value::Dictionary& payload) = 0;
};

class GADEventLogger : public std::enable_shared_from_this<GADEventLogger> {
public:
    static const std::shared_ptr<GADEventLogger>& sharedInstance();

    // The active SDK Core context, when there is one (installed by the SDK Core engine).
    using PosterProvider = std::function<std::shared_ptr<GADEventLogPosting>()>;
    static void setPosterProvider(PosterProvider provider);

    bool enabled() const { return enabled_.load(); }
    // Whether the shared logger exists and is enabled, without creating it: callable from any code
    // its creation runs (settings reading their defaults), and a logger not yet made is not on.
    static bool sharedInstanceEnabled();
    bool synchronousEnabled() const;
    bool isNotificationLogged(const std::string& name) const;

    void updateLoggingState();
    // Blocks until the logger's queue has run everything queued before the call.
    void drainForTesting() const;
    size_t queuedEventCountForTesting() const;
    size_t heldRequestCountForTesting() const;

    static platform::Value::Dictionary eventLogContextDictionary(const std::shared_ptr<GADEventContext>& context);

private:
    GADEventLogger();
    void setUp();
    void enableLogging();
    void disableLogging();
    void startScheduler();
    void updateEventObservers();
    bool flushEventsQueue();
    void handleNotification(const std::string& name, const std::shared_ptr<GADEventContext>& context,
                            const platform::Value::Dictionary& userInfo);
    void addEventsToQueue(platform::Value::Array records);
    void addEventToRequestMap(platform::Value::Dictionary record);
    void expireHeldRequests();

    GADObserverCollection observers_;
    std::atomic<bool> enabled_{false};
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::map<std::string, std::shared_ptr<GADObserverCollection>> eventObserversMap_;
    platform::Value::Array enqueuedEvents_;
    std::shared_ptr<GADScheduler> scheduler_;
    double flushBufferTimestamp_ = 0;
    std::atomic<bool> didDropEvents_{false};
    struct HeldRequest {
        platform::Value::Array records;
        double firstSeen = 0;
    };
    std::map<std::string, HeldRequest> requestEventsMap_;
    bool shouldBatchRequestEvents_ = true;
};
