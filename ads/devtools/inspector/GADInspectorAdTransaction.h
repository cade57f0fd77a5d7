#pragma once
// One finished ad request as the ad inspector keeps it, and the records the inspector page gets
// of such requests ("adSlots"). A transaction is immutable after creation. The records cap the
// raw response text they pass on: headers and bodies share one budget of
// "inspector_max_ad_response_logs_length" UTF-16 units per build, spent in ad-unit order and, within
// an ad unit, in arrival order; what does not fit is replaced (an empty object or text) and logged.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLRequest.h"

class GADResponseInfo;

inline constexpr const char* kGADInspectorAdLoaded = "AD_LOADED";
inline constexpr const char* kGADInspectorAdLoadFailed = "AD_LOAD_FAILED";

class GADInspectorAdTransaction {
public:
    // `adTypes`: the first one is the transaction's ad type.
    GADInspectorAdTransaction(std::shared_ptr<const GADResponseInfo> responseInfo, std::optional<std::string> requestOrigin,
                              std::optional<platform::URLRequest> URLRequest,
                              std::optional<platform::Value::Dictionary> adResponseHeaders,
                              std::optional<platform::Value::Data> adResponseBody, const std::vector<std::string>& adTypes,
                              std::optional<platform::Value::Dictionary> extras, std::vector<platform::Error> errors);

    const std::string& state() const { return state_; }
    double responseTimeSinceEpoch() const { return responseTimeSinceEpoch_; }
    const std::shared_ptr<const GADResponseInfo>& responseInfo() const { return responseInfo_; }
    const std::optional<std::string>& requestOrigin() const { return requestOrigin_; }
    const std::optional<platform::URLRequest>& URLRequest() const { return URLRequest_; }
    const std::optional<platform::Value::Dictionary>& adResponseHeaders() const { return adResponseHeaders_; }
    const std::optional<platform::Value::Data>& adResponseBody() const { return adResponseBody_; }
    const std::optional<platform::Value::Dictionary>& extras() const { return extras_; }
    const std::vector<platform::Error>& errors() const { return errors_; }
    const std::optional<std::string>& adType() const { return adType_; }

private:
    const std::string state_;
    const double responseTimeSinceEpoch_;
    const std::shared_ptr<const GADResponseInfo> responseInfo_;
    const std::optional<std::string> requestOrigin_;
    const std::optional<platform::URLRequest> URLRequest_;
    const std::optional<platform::Value::Dictionary> adResponseHeaders_;
    const std::optional<platform::Value::Data> adResponseBody_;
    const std::optional<platform::Value::Dictionary> extras_;
    const std::vector<platform::Error> errors_;
    const std::optional<std::string> adType_;
};

// Ad unit identifier → its transactions in arrival order.
using GADInspectorAdTransactions = std::map<std::string, std::vector<std::shared_ptr<const GADInspectorAdTransaction>>>;
// Whether the out-of-context tester showed the ad of that server request identifier.
using GADInspectorShownPredicate = std::function<bool(const std::string& serverRequestID)>;

// {ad unit: [transaction record, ...]} with a fresh budget; reads the collection settings.
platform::Value::Dictionary GADInspectorAdSlotRecords(const GADInspectorAdTransactions& transactions,
                                                      const GADInspectorShownPredicate& shown);

// {errorDomain, errorCode, errorDescription, underlyingError}, nested for each underlying error;
// an empty object for no error.
platform::Value::Dictionary GADInspectorErrorRecord(const std::optional<platform::Error>& error);
