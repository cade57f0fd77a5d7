#pragma once
// The server-transaction source of the ad server: sends the request's URL request through the
// SDK's ad-request session (or, for an ad string without fetch URL, takes the ad string as the
// answer without any network) and has the SDK Core page normalise status, headers and body into
// responses and actions. The first response becomes the transaction; HTTP statuses are not
// judged here, the page sees every answer that has a body.
//
// Completions always run on a global queue, exactly once.

#include <memory>
#include <optional>
#include <string>

#include "ads/request/load/GADServerTransactionSource.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace platform {
class HTTPURLResponse;
}
class GADURLSession;

inline constexpr const char* kGADNetworkServerTransactionSourceClassName = "GADNetworkServerTransactionSource";
inline constexpr const char* kGADServerRequestNetworkRequestWill = "com.zivire.server-request.network.request.will";
inline constexpr const char* kGADNetworkAdLoadBeginDid = "com.zivire.ad.network-adload.begin.did";
inline constexpr const char* kGADServerRequestNetworkResponseDid = "com.zivire.server-request.network.response.did";
inline constexpr const char* kGADServerRequestNormalizeWill = "com.zivire.server-request.normalize.response.will";
inline constexpr const char* kGADServerRequestNormalizeDid = "com.zivire.server-request.normalize.response.did";

class GADNetworkServerTransactionSource : public platform::Object, public GADServerTransactionSource {
public:
    // Registers the class under its name, once.
    static void registerClass();
    // The process-wide session of ad requests, made on first use.
    static const std::shared_ptr<GADURLSession>& sharedURLSession();

    void createServerTransactionForServerRequest(const std::shared_ptr<GADServerRequest>& serverRequest,
                                                 Completion completion) override;
    // Normalises one answer: the HTTP response when there was one (none: status 200 and no
    // headers, as for an ad string), and the body.
    static void handleServerResponse(std::shared_ptr<const platform::HTTPURLResponse> response,
                                     platform::Value::Data body, const std::shared_ptr<GADServerRequest>& serverRequest,
                                     Completion completion);
};
