#pragma once
// Downloads one source a creative asked to precache into a precache file, through a resource
// buffer, and tells the creative how far it got ("onPrecacheEvent": progress, complete,
// canceled). Progress is reported once when a byte count is reached (notifyBytes), else polled.
// A canceled source asks its precache monitor, on the main queue, to forget it ("monitorRemove").
//
// Contract: actions arrive on the main thread; the monitor's state changes are serialised on its
// lock queue; progress checks and the polling timer run on the main thread; blocks that outlive
// an action hold the monitor weakly.

#include <cstdint>
#include <memory>
#include <optional>

#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADObserverCollection.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"

class GADJavascriptEvaluating;
class GADResourceBuffer;
class GADVideoConfiguration;
namespace platform {
class Timer;
}

inline constexpr const char* kGADPrecacheMonitorRemoveNotification = "monitorRemove";

class GADPrecacheResourceMonitor : public platform::Object, public GADEventContextSource {
public:
    static std::shared_ptr<GADPrecacheResourceMonitor> make(std::weak_ptr<GADJavascriptEvaluating> scriptRunner);
    ~GADPrecacheResourceMonitor() override;

    void handlePrecacheAction(const platform::Value::Dictionary& parameters);
    std::shared_ptr<GADResourceBuffer> resourceBuffer() const;
    std::shared_ptr<GADEventContext> context() const override { return context_; }

private:
    explicit GADPrecacheResourceMonitor(std::weak_ptr<GADJavascriptEvaluating> scriptRunner);
    std::shared_ptr<GADPrecacheResourceMonitor> self();
    void abort();
    void startPrecaching(platform::URLRequest request, platform::URL fileURL);
    void handleResourceBufferNotification(const GADNotification& notification);
    void stopResourceBufferUpdateCheckTimer();
    void notifyPrecacheUpdate();
    void notifyPrecacheCompleted(const std::optional<platform::Error>& error);
    void notifyPrecacheEvent(const char* event);

    const std::weak_ptr<GADJavascriptEvaluating> scriptRunner_;
    const std::shared_ptr<platform::DispatchQueue> lockQueue_;
    const std::shared_ptr<GADEventContext> context_;

    // Lock queue.
    std::shared_ptr<GADObserverCollection> resourceBufferObservers_;
    std::shared_ptr<GADResourceBuffer> resourceBuffer_;
    int64_t byteThresholdToNotify_ = 0;
    std::shared_ptr<GADVideoConfiguration> videoConfiguration_;
    std::shared_ptr<platform::Timer> updateCheckTimer_;

    uint64_t lastNotifiedBytes_ = 0;  // main thread
};
