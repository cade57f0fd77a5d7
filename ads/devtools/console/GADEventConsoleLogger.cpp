/*
 * A settings flag decides whether an observer for the notification bus is registered; while it is,
 * notifications are turned into text and handed to the logger in pieces. One observer collection
 * listens for settings updates for the logger's whole life, and a second exists only while logging
 * is on. Both deliver on the same serial queue, so switching and writing do not overlap there.
 */
#include "ads/devtools/console/GADEventConsoleLogger.h"

#include "ads/core/events/GADEventContext.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADJSON.h"
#include "ads/core/util/GADStringHelpers.h"

using platform::Value;

const std::shared_ptr<GADEventConsoleLogger>& GADEventConsoleLogger::sharedInstance() {
    // Never destroyed: notifications may still be posted while the process exits.
    static const auto* instance = new std::shared_ptr<GADEventConsoleLogger>(make());
    return *instance;
}

// Setup happens here and not in the constructor because updateEnabled() calls weak_from_this(),
// which needs an owning shared_ptr to exist already. The queue must also be created first, since
// the registrations are given it.
std::shared_ptr<GADEventConsoleLogger> GADEventConsoleLogger::make() {
    auto logger = std::shared_ptr<GADEventConsoleLogger>(new GADEventConsoleLogger());
    logger->operationQueue_ = platform::OperationQueue::make("com.zivire.vorov.n.console-event-logging");
    // One operation at a time keeps the lines in posting order and keeps loggingObservers_ from
    // being changed by two updates at once.
    logger->operationQueue_->setMaxConcurrentOperationCount(1);
    logger->updateEnabled();
    // The logger owns the collection that holds this callback, so a strong capture would form a
    // cycle and the logger would never be freed.
    std::weak_ptr<GADEventConsoleLogger> weakLogger = logger;
    logger->settingsUpdateObservers_.addObserverForName(kGADSettingsUpdateDidNotification,
                                                        GADObserverCollection::allObjects(), logger->operationQueue_,
                                                        [weakLogger](const GADNotification&) {
                                                            if (auto self = weakLogger.lock()) self->updateEnabled();
                                                        });
    return logger;
}

void GADEventConsoleLogger::updateEnabled() {
    if (!GADSettings::sharedInstance()->boolForKey("gad:console_event_logging:enabled")) {
        loggingObservers_.reset();
        return;
    }
    // A settings update that leaves the flag on must not register again, or the existing
    // registration would be needlessly replaced.
    if (loggingObservers_) return;
    loggingObservers_ = std::make_unique<GADObserverCollection>();
    std::weak_ptr<GADEventConsoleLogger> weakLogger = weak_from_this();
    loggingObservers_->addObserverForName("", GADObserverCollection::allObjects(), operationQueue_,
                                          [weakLogger](const GADNotification& notification) {
                                              if (auto self = weakLogger.lock()) self->logEvent(notification);
                                          });
}

void GADEventConsoleLogger::logEvent(const GADNotification& notification) {
    std::shared_ptr<GADEventContext> context;
    // A sender that is not a context source, or has no context, still gets its line, with empty
    // "contexts" and "context_info".
    if (auto source = std::dynamic_pointer_cast<GADEventContextSource>(notification.object)) context = source->context();
    Value::Array contexts;
    if (context)
        for (const std::string& component : context->componentPath()) contexts.emplace_back(component);
    const Value::Dictionary record{
        {"contexts", Value(std::move(contexts))},
        {"params", Value(GADJSONSafeDictionary(notification.userInfo))},
        {"context_info", Value(context ? context->userInfo() : Value::Dictionary{})},
    };
    const std::string line = notification.name + " " + Value(record).description();
    const long maximum = static_cast<long>(GADSettings::sharedInstance()->integerForKey("gad:network_logger:max_line_length"));
    // The prefix is added after the cut and is not counted: a line of 25 units with a maximum of
    // 10 gives pieces of 10, 10 and 5, each printed with 9 more characters in front.
    for (const std::string& piece : GADSplitStringIntoChunks(line, maximum))
        GADLogger::sharedInstance().logMessage(nullptr, "<Zivire> " + piece);
}

void GADEventConsoleLogger::waitUntilAllOperationsAreFinished() { operationQueue_->waitUntilAllOperationsAreFinished(); }
