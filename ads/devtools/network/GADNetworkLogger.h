#pragma once
// Writes every HTTP exchange of the SDK to the console while "gad:network_logger:allowed" and
// "verbose_logging" are both on: one JSON record per event ("onNetworkRequest",
// "onNetworkResponse", "onNetworkResponseBody", "onNetworkRequestError") between a BEGIN and a
// FINISH line, cut into CONTENT lines of at most "gad:network_logger:max_line_length" UTF-16
// units, each line behind "<Zivire> ". Headers named in "gad:network_logger:excluded_headers"
// (cookies, by default) are left out. The gate follows every settings update; line length,
// frame texts and excluded headers are read once, when the logger is made.
//
// Thread-safe: transactions report from the URL sessions' threads; the lines of one event are
// written together on the logger's serial queue.

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Value.h"

class GADEventContext;
class GADURLSessionTransaction;

class GADNetworkLogger : public std::enable_shared_from_this<GADNetworkLogger> {
public:
    // Null when the settings give a line length below 1 (logged as an error event).
    static const std::shared_ptr<GADNetworkLogger>& sharedInstance();
    // A logger of its own (the shared one is made with it); null as above.
    static std::shared_ptr<GADNetworkLogger> make();

    bool verboseLoggingEnabled() const { return verboseLoggingEnabled_.load(); }
    void updateLoggingEnabled();
    void logEvent(const std::string& event, const std::shared_ptr<GADEventContext>& context,
                  const platform::Value::Dictionary* params);
    // The frame lines and the text's pieces; nothing for an empty text.
    void logMessage(const std::string& text);

private:
    GADNetworkLogger() = default;
    using TransactionBlock = std::function<void(GADNetworkLogger& logger, const GADURLSessionTransaction& transaction,
                                                const std::set<std::string>& excludedHeaders)>;
    void observeEvent(const std::string& name, TransactionBlock block);
    void observeTransactions();

    GADObserverCollection observers_;
    std::shared_ptr<platform::DispatchQueue> logQueue_;
    int64_t maxLineLength_ = 0;
    std::string initialMessage_, logPrefix_, finalMessage_;
    std::atomic<bool> verboseLoggingEnabled_{false};
    std::set<std::string> excludedHeaders_;
};
