/*
 * Keeps the outcome of one ad load and turns the collected outcomes into records for the inspector
 * page, grouped by ad unit. GADInspectorAdSlotRecords walks the transactions, responseRecord
 * describes each one, and addResponseData adds headers and body when the settings ask for them.
 * One ResponseBudget lives for a single build and is spent in walking order, so early transactions
 * can use up the room of later ones.
 */
#include "ads/devtools/inspector/GADInspectorAdTransaction.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADJSON.h"
#include "ads/core/util/GADStringHelpers.h"
#include "ads/devtools/ooct/GADOutOfContextTester.h"
#include "ads/request/render/GADAdNetworkResponseInfo.h"
#include "ads/request/render/GADResponseInfo.h"
#include "platform/core/Clock.h"

using platform::Value;

// An empty error list makes the state loaded, and the response time is the moment of construction.
// state_ must stay declared before errors_: members are initialised in declaration order, and
// errors_ moves away the list that state_ looks at. Of several ad types only the first is kept, so
// "banner", "native" gives "banner".
GADInspectorAdTransaction::GADInspectorAdTransaction(
    std::shared_ptr<const GADResponseInfo> responseInfo, std::optional<std::string> requestOrigin,
    std::optional<platform::URLRequest> URLRequest, std::optional<Value::Dictionary> adResponseHeaders,
    std::optional<Value::Data> adResponseBody, const std::vector<std::string>& adTypes,
    std::optional<Value::Dictionary> extras, std::vector<platform::Error> errors)
    : state_(errors.empty() ? kGADInspectorAdLoaded : kGADInspectorAdLoadFailed),
      responseTimeSinceEpoch_(platform::Clock::current().now()),
      responseInfo_(std::move(responseInfo)),
      requestOrigin_(std::move(requestOrigin)),
      URLRequest_(std::move(URLRequest)),
      adResponseHeaders_(std::move(adResponseHeaders)),
      adResponseBody_(std::move(adResponseBody)),
      extras_(std::move(extras)),
      errors_(std::move(errors)),
      adType_(adTypes.empty() ? std::nullopt : std::optional<std::string>(adTypes.front())) {}

namespace {

// Errors carry their underlying error as {"domain", "code", "userInfo"} in the user info.
std::optional<platform::Error> underlyingError(const platform::Error& error) {
    auto found = error.userInfo().find(platform::kUnderlyingErrorKey);
    if (found == error.userInfo().end()) return std::nullopt;
    const Value::Dictionary* underlying = found->second.asDictionary();
    if (!underlying) return std::nullopt;
    const Value* domain = found->second.find("domain");
    const Value* code = found->second.find("code");
    const Value* userInfo = found->second.find("userInfo");
    // Parts of the wrong type are replaced, not rejected: a code stored as the text "7" becomes 0
    // and a domain that is no string becomes empty, but the error itself is still reported.
    return platform::Error(domain && domain->isString() ? *domain->asString() : std::string(),
                           code && code->isNumber() ? code->integerValue() : 0,
                           userInfo && userInfo->isDictionary() ? *userInfo->asDictionary() : Value::Dictionary{});
}

std::string textOrEmpty(const std::optional<std::string>& text) { return text.value_or(""); }

// The passed-on header and body characters of one build, shared by all of its transactions.
class ResponseBudget {
public:
    explicit ResponseBudget(int64_t limit) : limit_(limit) {}

    // Whether `length` more units fit; when they do they are spent.
    bool spend(int64_t length) {
        // A refusal leaves the total alone, so a shorter text may still fit later. With a limit of
        // 100, 60 is taken, 50 is refused, and 40 then fits exactly.
        if (total_ + length > limit_) return false;
        total_ += length;
        return true;
    }

private:
    const int64_t limit_;
    int64_t total_ = 0;
};

// Bytes that are no UTF-8 text (a compressed request body) give the empty text, never bytes the
// page cannot show or a JSON text cannot carry.
std::string utf8TextOf(const std::vector<uint8_t>& data) {
    std::string text(data.begin(), data.end());
    return GADIsValidUTF8(text) ? text : std::string();
}

// Writes its three keys whatever happens, so the page can count on them when response collection
// is on. Headers spend before the body, each is taken whole or left out, and one refusal is enough
// to set hasExceededMemoryLimit.
void addResponseData(Value::Dictionary& record, const GADInspectorAdTransaction& transaction, ResponseBudget& budget) {
    bool exceeded = false;
    Value headers = Value(Value::Dictionary{});
    if (const auto& fields = transaction.adResponseHeaders()) {
        platform::Error error;
        std::optional<std::string> text = GADJSONStringFromObject(Value(*fields), &error);
        if (!text) {
            GADLogErrorEventWithFormat(nullptr, "Inspector failed to convert response headers into string. Error: %@",
                                       error.localizedDescription());
        }
        // Headers are measured by their JSON text although the dictionary itself is stored. Header
        // and body lengths count UTF-16 units, not bytes: "é" costs 1 although it takes 2 bytes in
        // UTF-8.
        const auto length = static_cast<int64_t>(Value(text.value_or("")).utf16Length());
        if (budget.spend(length)) {
            headers = Value(*fields);
        } else {
            GADLogErrorEventWithFormat(nullptr, "Maximum ad response logs length exceeded. Ad response headers length: %ld",
                                       length);
            exceeded = true;
        }
    }
    record["adResponseHeaders"] = std::move(headers);

    std::string body;
    if (const auto& data = transaction.adResponseBody()) {
        // A body that is not UTF-8 turns into empty text here and costs nothing, so it shows as an
        // empty body and does not itself count as an exceeded limit.
        std::string text = utf8TextOf(*data);
        const auto length = static_cast<int64_t>(Value(text).utf16Length());
        if (budget.spend(length)) {
            body = std::move(text);
        } else {
            GADLogErrorEventWithFormat(nullptr, "Maximum ad response logs length exceeded. Ad response body length: %ld",
                                       length);
            exceeded = true;
        }
    }
    record["adResponseBody"] = Value(std::move(body));
    record["hasExceededMemoryLimit"] = Value(exceeded);
}

// Works without response info too: the identifier and the adapter name are then empty texts and
// adNetworks is an empty list. biddingData is left out when there is none.
Value::Dictionary responseRecord(const GADInspectorAdTransaction& transaction, bool collectRequest, bool collectResponse,
                                 ResponseBudget& budget) {
    Value::Dictionary record;
    const std::shared_ptr<const GADResponseInfo>& info = transaction.responseInfo();
    record["responseId"] = Value(info ? textOrEmpty(info->responseIdentifier()) : std::string());
    std::string winner;
    if (info && info->loadedAdNetworkResponseInfo()) winner = textOrEmpty(info->loadedAdNetworkResponseInfo()->adNetworkClassName());
    record["winningAdapterClassName"] = Value(winner);
    record["responseSecsSinceEpoch"] = Value(transaction.responseTimeSinceEpoch());

    Value::Array networks;
    if (info) {
        for (const auto& network : info->adNetworkInfoArray()) {
            if (!network) continue;
            // The factor turns seconds into milliseconds, so a latency of 0.25 is written as 250.
            // A network that had no error gets an empty dictionary under "error".
            networks.push_back(Value(Value::Dictionary{
                {"adapterClassName", Value(textOrEmpty(network->adNetworkClassName()))},
                {"latencyMillis", Value(network->latency() * 1000)},
                {"error", Value(GADInspectorErrorRecord(network->error()))},
                {"credentials", Value(network->adUnitMapping())},
            }));
        }
    }
    record["adNetworks"] = Value(std::move(networks));

    Value::Array errors;
    for (const platform::Error& error : transaction.errors()) errors.push_back(Value(GADInspectorErrorRecord(error)));
    record["errors"] = Value(std::move(errors));
    if (info && info->biddingData()) record["biddingData"] = Value(*info->biddingData());

    // With the flag set both keys are written even when there is no request, and then hold empty
    // text; missing keys mean that collecting is off.
    if (collectRequest) {
        const auto& request = transaction.URLRequest();
        std::string url;
        std::string postBody;
        if (request && request->url()) url = request->url()->absoluteString();
        if (request && request->httpBody()) postBody = utf8TextOf(*request->httpBody());
        record["adRequestUrl"] = Value(std::move(url));
        record["postBody"] = Value(std::move(postBody));
    }
    if (collectResponse) addResponseData(record, transaction, budget);
    return record;
}

}  // namespace

// Calls itself for the underlying error until none is left. An error A caused by B gives A's
// fields with B's under "underlyingError", and B's own "underlyingError" is the empty dictionary
// that stands for no error.
Value::Dictionary GADInspectorErrorRecord(const std::optional<platform::Error>& error) {
    if (!error) return {};
    return {
        {"errorDomain", Value(error->domain())},
        {"errorCode", Value(static_cast<int64_t>(error->code()))},
        {"errorDescription", Value(error->localizedDescription())},
        {"underlyingError", Value(GADInspectorErrorRecord(underlyingError(*error)))},
    };
}

Value::Dictionary GADInspectorAdSlotRecords(const GADInspectorAdTransactions& transactions,
                                           const GADInspectorShownPredicate& shown) {
    const auto& settings = GADSettings::sharedInstance();
    const bool collectRequest = settings->boolForKey("inspector_should_collect_server_request_info");
    const bool collectResponse = settings->boolForKey("inspector_should_collect_server_response_info");
    ResponseBudget budget(settings->longLongForKey("inspector_max_ad_response_logs_length"));

    Value::Dictionary slots;
    for (const auto& [adUnitID, list] : transactions) {
        Value::Array records;
        for (const auto& transaction : list) {
            const std::shared_ptr<const GADResponseInfo>& info = transaction->responseInfo();
            const std::optional<std::string> serverRequestID = info ? info->serverRequestID() : std::nullopt;
            // The predicate may be empty, so it is tested before it is called; a transaction
            // without a server request identifier counts as not shown. Likewise, one without a
            // request origin is not marked as out of context.
            records.push_back(Value(Value::Dictionary{
                {"state", Value(transaction->state())},
                {"format", Value(textOrEmpty(transaction->adType()))},
                {"responseInfo", Value(responseRecord(*transaction, collectRequest, collectResponse, budget))},
                {"isOutOfContext", Value(transaction->requestOrigin() == kGADOutOfContextRequestOrigin)},
                {"shown", Value(shown && serverRequestID && shown(*serverRequestID))},
                {"transactionExtras", Value(transaction->extras().value_or(Value::Dictionary{}))},
            }));
        }
        // An ad unit whose list is empty still gets its key, with an empty array.
        slots[adUnitID] = Value(std::move(records));
    }
    return slots;
}
