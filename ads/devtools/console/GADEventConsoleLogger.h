#pragma once
// Writes every notification of the SDK's bus to the console while
// "gad:console_event_logging:enabled" is on: "<Zivire> <name> <dictionary>", with the sender's
// event-context path, the user info made JSON-safe and the context's own user info, cut into
// lines of "gad:network_logger:max_line_length" UTF-16 units (read at every event; a length
// below 1 leaves the line whole). Switched on and off by settings updates.
//
// Thread-safe: all its work runs on its own operation queue, one notification at a time, in
// posting order.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/core/DispatchQueue.h"

struct GADNotification;

class GADEventConsoleLogger : public std::enable_shared_from_this<GADEventConsoleLogger> {
public:
    static const std::shared_ptr<GADEventConsoleLogger>& sharedInstance();
    static std::shared_ptr<GADEventConsoleLogger> make();

    void updateEnabled();
    void logEvent(const GADNotification& notification);
    // Waits until the queued notifications have been written (tests).
    void waitUntilAllOperationsAreFinished();

private:
    GADEventConsoleLogger() = default;

    std::shared_ptr<platform::OperationQueue> operationQueue_;
    GADObserverCollection settingsUpdateObservers_;
    // Present only while logging is on; dropping it ends the registration.
    std::unique_ptr<GADObserverCollection> loggingObservers_;
};
