/*
 * Gets the bytes of an ad answer, from the network or from the request's own ad string, and turns
 * them into a server transaction. Both ways meet in handleServerResponse, which has the SDK Core
 * page normalise the bytes and builds the transaction from the first response. The completion is
 * handed along from step to step and ends in answer(), whatever the outcome. Notifications mark
 * the stages in order: the network ones come first and are absent for an ad string, and the
 * normalising ones follow.
 */
#include "ads/request/load/GADNetworkServerTransactionSource.h"

#include <mutex>

#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADURLSession.h"
#include "ads/core/network/GADNetwork.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADStringHelpers.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/render/GADServerResponse.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/JSONNesting.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/net/HTTPURLResponse.h"

namespace {

// The session's notification policy that keeps the body and logs it whole.
constexpr int64_t kKeepAndLogBody = 3;

using Completion = GADServerTransactionSource::Completion;

// Hands over the result asynchronously, so the completion does not run inside the caller's stack,
// even for failures found at once such as an invalid URL request. The arguments are moved through
// the closure, which is mutable because they are moved out again when it runs.
void answer(Completion completion, std::shared_ptr<GADServerTransaction> transaction,
            std::vector<GADServerResponseAction> actions, std::optional<platform::Error> error) {
    platform::DispatchQueue::global()->async(
        [completion = std::move(completion), transaction = std::move(transaction), actions = std::move(actions),
         error = std::move(error)]() mutable { completion(std::move(transaction), std::move(actions), std::move(error)); });
}

void post(const char* name, const std::shared_ptr<GADServerRequest>& serverRequest) {
    GADPostNotification(name, std::static_pointer_cast<platform::Object>(serverRequest));
}

}  // namespace

void GADNetworkServerTransactionSource::registerClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::ClassRegistry::shared().registerClass<GADNetworkServerTransactionSource>(
            kGADNetworkServerTransactionSourceClassName);
    });
}

const std::shared_ptr<GADURLSession>& GADNetworkServerTransactionSource::sharedURLSession() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* session = new std::shared_ptr<GADURLSession>([] {
        auto configuration = platform::URLSessionConfiguration::defaultConfiguration();
        // Read while the session is being made, so a user agent that becomes known later does not
        // reach this session. Without one, no header is added to the configuration here.
        if (auto userAgent = GADNetwork::sharedInstance()->userAgentString(); userAgent && !userAgent->empty()) {
            configuration.httpAdditionalHeaders["User-Agent"] = *userAgent;
        }
        // Both timeouts are likewise taken at first use; changing the settings afterwards leaves
        // the existing session as it is.
        const auto& settings = GADSettings::sharedInstance();
        configuration.timeoutIntervalForRequest = settings->doubleForKey("network_ad_loader_request_timeout");
        configuration.timeoutIntervalForResource = settings->doubleForKey("network_ad_loader_resource_timeout");
        return GADURLSession::make(std::move(configuration));
    }());
    return *session;
}

void GADNetworkServerTransactionSource::createServerTransactionForServerRequest(
    const std::shared_ptr<GADServerRequest>& serverRequest, Completion completion) {
    const auto adInfo = serverRequest->adInfo();
    // An ad string with a non-empty fetch URL goes on to the network path below. One with a
    // missing or empty fetch URL is itself the answer, so its bytes become the body and there is
    // no HTTP response.
    if (adInfo && (!adInfo->fetchURLString || adInfo->fetchURLString->empty())) {
        handleServerResponse(nullptr, platform::Value::Data(adInfo->adString.begin(), adInfo->adString.end()),
                             serverRequest, std::move(completion));
        return;
    }
    auto request = serverRequest->URLRequest();
    if (!request) {
        answer(std::move(completion), nullptr, {}, GADInternalErrorWithCode(8, "Invalid URL request."));
        return;
    }
    post(kGADServerRequestNetworkRequestWill, serverRequest);
    // Posted before the send rather than after it, so that a fast answer cannot overtake it.
    post(kGADNetworkAdLoadBeginDid, serverRequest);
    // The callback keeps the request alive until the session answers. It captures the completion
    // by copy, and each of its two branches passes that copy on once.
    sharedURLSession()->sendRequest(
        std::move(*request), serverRequest->context(), kKeepAndLogBody,
        [serverRequest, completion](std::shared_ptr<const platform::HTTPURLResponse> response,
                                    std::optional<std::vector<uint8_t>> body, std::optional<platform::Error> error) {
            post(kGADServerRequestNetworkResponseDid, serverRequest);
            // An error outweighs a body that came with it. A present but empty body still goes on
            // to the page, as does the body of an answer with status 404.
            if (body && !error) {
                handleServerResponse(std::move(response), std::move(*body), serverRequest, completion);
                return;
            }
            // With neither body nor error the network error goes out without a description.
            std::optional<std::string> description;
            if (error) description = error->localizedDescription();
            answer(completion, nullptr, {}, GADErrorWithCode(GADErrorNetworkError, description));
        });
}

void GADNetworkServerTransactionSource::handleServerResponse(std::shared_ptr<const platform::HTTPURLResponse> response,
                                                             platform::Value::Data body,
                                                             const std::shared_ptr<GADServerRequest>& serverRequest,
                                                             Completion completion) {
    // An answer nested beyond what the SDK can read could never come back from the page as a
    // result (the page's own writer gives up on it and the call would only time out): it fails
    // here, at once.
    if (platform::jsonNestsTooDeeply(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()))) {
        answer(std::move(completion), nullptr, {},
               GADErrorWithCode(GADErrorServerError,
                                "The ad server's answer could not be read: too many nested arrays or dictionaries."));
        return;
    }
    int64_t statusCode = 200;
    platform::Value::Dictionary headers;
    if (response) {
        statusCode = response->statusCode();
        // The page gets each header value as a list of one: a header "A" with value "b" becomes
        // "A": ["b"].
        for (const auto& [name, value] : response->allHeaderFields()) headers[name] = platform::Value::array({value});
    }
    // Posted before the page is known to be available. When the page cannot be had, no matching
    // "did" notification follows, since that one is posted from the page's answer.
    post(kGADServerRequestNormalizeWill, serverRequest);
    GADJSContextController::sharedInstance()->asyncSDKCoreContext(
        [serverRequest, response, body = std::move(body), headers = std::move(headers), statusCode,
         completion = std::move(completion)](std::shared_ptr<GADSDKCoreContext> page,
                                             std::optional<platform::Error> error) mutable {
            if (error || !page) {
                // The page's own error is preferred; internal error 5 stands in when there is no
                // page and no error either.
                const auto failure =
                    error.value_or(GADInternalErrorWithCode(5, "SDKCoreContext must have loaded for normalization."));
                GADLogErrorEventWithFormat(serverRequest->context(), "%@", failure.localizedDescription());
                answer(std::move(completion), nullptr, {}, failure);
                return;
            }
            const std::string_view bodyText(reinterpret_cast<const char*>(body.data()), body.size());
            // Bytes that are not valid UTF-8 reach the page as no text at all rather than as
            // damaged text. The raw body is kept apart from this and still ends up in the server
            // response.
            std::optional<std::string> text;
            if (GADIsValidUTF8(bodyText)) text.emplace(bodyText);
            GADSDKCoreNormalizationSource source{serverRequest->signals(), serverRequest->baseURL(),
                                                 std::nullopt, serverRequest->postBodyString()};
            // The request URL stays unset when the request can build no URL request, which can
            // happen for an ad string since that path does not check it.
            if (auto request = serverRequest->URLRequest()) source.requestURL = request->url();
            // The text is a copy of the bytes, so the body can be moved into the callback in the
            // same call. The callback also holds the page, which therefore lives at least as long
            // as the callback does.
            page->normalizeAdBody(
                std::move(text), headers, statusCode, source,
                [page, serverRequest, response, body = std::move(body), completion = std::move(completion)](
                    std::optional<platform::Value::Dictionary> result, std::optional<platform::Error> error) mutable {
                    post(kGADServerRequestNormalizeDid, serverRequest);
                    if (error) {
                        answer(std::move(completion), nullptr, {}, std::move(error));
                        return;
                    }
                    // A missing result without an error is read as an empty dictionary, so the
                    // parsing below has one case to deal with.
                    auto normalized = GADNormalizedAnswerFromValue(
                        platform::Value(std::move(result).value_or(platform::Value::Dictionary{})));
                    // An answer without a first response is no error: the completion gets a null
                    // transaction, the actions and no error, so callers must check the transaction
                    // before using it.
                    std::shared_ptr<GADServerTransaction> transaction;
                    if (normalized.firstResponse) {
                        auto serverResponse = std::make_shared<const GADServerResponse>(
                            std::move(*normalized.firstResponse), std::move(response), std::move(body));
                        transaction = std::make_shared<GADServerTransaction>(serverRequest, std::move(serverResponse));
                    }
                    answer(std::move(completion), std::move(transaction), std::move(normalized.actions), std::nullopt);
                });
        });
}
