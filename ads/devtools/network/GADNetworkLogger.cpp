/*
 * Writes the network traffic of URL transactions to the log as JSON records. Notifications about a
 * transaction arrive through observers; if verbose logging is on, the matching block extracts the
 * parameters, logEvent() wraps them in a record, and logMessage() prints it in pieces on a serial
 * queue. The line length, the surrounding messages and the excluded headers are read once at
 * creation, while the on/off switch is read again whenever the settings change.
 */
#include "ads/devtools/network/GADNetworkLogger.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/net/GADNetworkLogRecords.h"
#include "ads/core/net/GADURLSessionTransaction.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADJSON.h"
#include "ads/core/util/GADStringHelpers.h"
#include "ads/render/actions/GADActionNames.h"
#include "platform/core/Clock.h"

using platform::Value;

namespace {

constexpr const char* kLineLengthKey = "gad:network_logger:max_line_length";
constexpr const char* kInitialMessageKey = "gad:network_logger:initial_message";
constexpr const char* kPrefixKey = "gad:network_logger:prefix";
constexpr const char* kFinalMessageKey = "gad:network_logger:final_message";
constexpr const char* kExcludedHeadersKey = "gad:network_logger:excluded_headers";

// Header names are compared in lower case, whatever case the settings give them in.
std::set<std::string> headerNames(const std::string& list) {
    std::set<std::string> names;
    size_t start = 0;
    while (start <= list.size()) {
        // For the last name find() returns npos, which is cut to the list's size; `start` then
        // becomes size + 1 and ends the loop.
        const size_t end = std::min(list.find(':', start), list.size());
        if (end > start) names.insert(GADLowercasedASCII(list.substr(start, end - start)));
        start = end + 1;
    }
    return names;
}

}  // namespace

// The result of the first call is kept for the life of the process, including a null one when
// make() refuses the settings, so callers must check the pointer and a later settings change does
// not create a logger.
const std::shared_ptr<GADNetworkLogger>& GADNetworkLogger::sharedInstance() {
    // Never destroyed: URL sessions may still report while the process exits.
    static const auto* instance = new std::shared_ptr<GADNetworkLogger>(make());
    return *instance;
}

std::shared_ptr<GADNetworkLogger> GADNetworkLogger::make() {
    auto logger = std::shared_ptr<GADNetworkLogger>(new GADNetworkLogger());
    // A serial queue keeps the lines of one record together when several threads log at once.
    logger->logQueue_ = GADCreateDispatchQueue("com.zivire.vorov.n.network-logging", GADQueueAttribute::Serial,
                                               GADQualityOfService::Utility);
    std::map<std::string, std::string> settings = GADSettings::sharedInstance()->stringsForKeys(
        {kLineLengthKey, kInitialMessageKey, kPrefixKey, kFinalMessageKey, kExcludedHeadersKey});
    logger->maxLineLength_ = Value(settings[kLineLengthKey]).integerValue();
    logger->initialMessage_ = settings[kInitialMessageKey];
    logger->logPrefix_ = settings[kPrefixKey];
    logger->finalMessage_ = settings[kFinalMessageKey];
    logger->excludedHeaders_ = headerNames(settings[kExcludedHeadersKey]);
    // A length below 1 could not carry any text forward when a record is split. Returning here,
    // before any observer is added, leaves nothing registered.
    if (logger->maxLineLength_ < 1) {
        GADLogErrorEventWithFormat(nullptr, "Received invalid debug line length %ld.", logger->maxLineLength_);
        return nullptr;
    }
    logger->verboseLoggingEnabled_.store(false);
    logger->updateLoggingEnabled();
    // The logger owns the observers, so a strong pointer in their blocks would form a cycle and
    // keep it alive for good.
    std::weak_ptr<GADNetworkLogger> weakLogger = logger;
    logger->observers_.addObserverForName(kGADSettingsUpdateDidNotification, GADObserverCollection::allObjects(), nullptr,
                                          [weakLogger](const GADNotification&) {
                                              if (auto self = weakLogger.lock()) self->updateLoggingEnabled();
                                          });
    // Has to run once a shared pointer owns the logger, because observeEvent() calls
    // weak_from_this(), which is empty inside a constructor. The settings fields are filled by now
    // too, so the first event finds them ready.
    logger->observeTransactions();
    return logger;
}

// Both settings must be true. The flag is atomic because notifications may read it on other
// threads while a settings update writes it.
void GADNetworkLogger::updateLoggingEnabled() {
    const auto& settings = GADSettings::sharedInstance();
    verboseLoggingEnabled_.store(settings->boolForKey("gad:network_logger:allowed") && settings->boolForKey("verbose_logging"));
}

// Observers stay registered while logging is off and test the flag on each event, so the switch
// takes effect at once without adding or removing any. The test comes before the block runs, which
// spares building records that would not be printed.
void GADNetworkLogger::observeEvent(const std::string& name, TransactionBlock block) {
    std::weak_ptr<GADNetworkLogger> weakLogger = weak_from_this();
    observers_.addObserverForName(name, GADObserverCollection::allObjects(), nullptr,
                                  [weakLogger, block = std::move(block)](const GADNotification& notification) {
                                      auto self = weakLogger.lock();
                                      if (!self || !self->verboseLoggingEnabled()) return;
                                      auto transaction = std::dynamic_pointer_cast<GADURLSessionTransaction>(notification.object);
                                      // Notifications whose object is not a URL session
                                      // transaction are ignored. The header set is filled before
                                      // the observers are added, so blocks read it without a lock.
                                      if (transaction) block(*self, *transaction, self->excludedHeaders_);
                                  });
}

void GADNetworkLogger::observeTransactions() {
    using Excluded = const std::set<std::string>&;
    observeEvent(kGADURLTransactionRequestWillNotification,
                 [](GADNetworkLogger& self, const GADURLSessionTransaction& transaction, Excluded excluded) {
                     const Value::Dictionary params = GADNetworkLogRequestDictionary(transaction.request(), excluded);
                     self.logEvent("onNetworkRequest", transaction.context(), &params);
                 });
    observeEvent(kGADURLTransactionResponseHeaderDidNotification,
                 [](GADNetworkLogger& self, const GADURLSessionTransaction& transaction, Excluded excluded) {
                     std::optional<Value::Dictionary> params;
                     // Without a response the event is still logged, with empty parameters.
                     if (auto response = transaction.response()) params = GADNetworkLogResponseDictionary(*response, excluded);
                     self.logEvent("onNetworkResponse", transaction.context(), params ? &*params : nullptr);
                 });
    observeEvent(kGADURLTransactionResponseDataDidNotification,
                 [](GADNetworkLogger& self, const GADURLSessionTransaction& transaction, Excluded) {
                     std::optional<Value::Dictionary> params;
                     std::optional<std::vector<uint8_t>> body = transaction.responseBody();
                     std::optional<std::vector<uint8_t>> digest = transaction.responseDigest();
                     // The body itself is logged only when the transaction's policy allows it.
                     // Otherwise its digest and length stand in for it, and with neither available
                     // the record has empty parameters.
                     if (body && transaction.notificationPolicy() == GADURLTransactionNotificationPolicyLoggableBody) {
                         params = GADNetworkLogBodyDictionary(*body);
                     } else if (digest) {
                         params = GADNetworkLogBodySummaryDictionary(*digest, transaction.responseLength());
                     }
                     self.logEvent("onNetworkResponseBody", transaction.context(), params ? &*params : nullptr);
                 });
    observeEvent(kGADURLTransactionRequestDidNotification,
                 [](GADNetworkLogger& self, const GADURLSessionTransaction& transaction, Excluded) {
                     std::optional<platform::Error> error = transaction.error();
                     // A request that ended without an error leaves no record here.
                     if (!error) return;
                     const Value::Dictionary params{{"error_description", Value(error->localizedDescription())}};
                     self.logEvent("onNetworkRequestError", transaction.context(), &params);
                 });
}

// Each record has the same four keys: a null context gives an empty component list and null
// `params` an empty object.
void GADNetworkLogger::logEvent(const std::string& event, const std::shared_ptr<GADEventContext>& context,
                                const Value::Dictionary* params) {
    Value::Array components;
    if (context)
        for (const std::string& component : context->componentPath()) components.emplace_back(component);
    // The clock's seconds become milliseconds: 1700000000.5 is written as 1700000000500.
    const Value::Dictionary record{
        {"timestamp", Value(platform::Clock::current().now() * 1000.0)},
        {"event", Value(event)},
        {"components", Value(std::move(components))},
        {"params", Value(params ? *params : Value::Dictionary{})},
    };
    std::optional<std::string> text = GADJSONStringFromObject(Value(record));
    if (!text) {
        GADLogErrorEventWithFormat(nullptr, "Network log events must be JSON-encodable. %@", Value(record).description());
        // The second attempt encodes a JSON-safe copy, so one value that cannot be encoded does
        // not cost the whole record. If this fails as well, the message is empty and logMessage()
        // prints nothing.
        text = GADJSONStringFromObject(Value(GADJSONSafeDictionary(record)));
    }
    const std::string message = text.value_or("");
    // The block borrows the local `message`, which is valid only because sync() waits for it to
    // finish; an asynchronous call would need a copy. Calling logEvent() from a block on logQueue_
    // would deadlock.
    logQueue_->sync([this, &message] { logMessage(message); });
}

void GADNetworkLogger::logMessage(const std::string& text) {
    // Leaves before the opening line, so an empty record does not print a frame with nothing in
    // it.
    if (text.empty()) return;
    GADLogger& logger = GADLogger::sharedInstance();
    logger.logMessage(nullptr, "<Zivire> " + initialMessage_);
    // The limit applies to the record's text alone; the tag and logPrefix_ are added afterwards,
    // so a printed line can be longer than maxLineLength_. To restore the JSON, strip both from
    // each line and join the pieces in order.
    for (const std::string& piece : GADSplitStringIntoChunks(text, static_cast<long>(maxLineLength_)))
        logger.logMessage(nullptr, "<Zivire> " + logPrefix_ + piece);
    logger.logMessage(nullptr, "<Zivire> " + finalMessage_);
}
