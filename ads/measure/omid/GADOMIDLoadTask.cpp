/*
 * Fetches a URL with a limited number of attempts and delivers the body as a string. The factories
 * choose cache policy, attempt count and parser; start sends the request, and handleResponse
 * either calls start again or parses the body and posts the completion. The HTTP response object
 * is ignored, so an error status such as 404 counts as a success and its body is delivered.
 */
#include "ads/measure/omid/GADOMIDLoadTask.h"

#include "platform/net/URLSession.h"
#include "platform/util/TextEncoding.h"

namespace {

std::optional<std::string> textOf(const std::vector<uint8_t>& body) {
    std::string text(body.begin(), body.end());
    if (!platform::isValidUTF8(text)) return std::nullopt;
    return text;
}

// The string serves as a byte container here: it may hold zero bytes or invalid UTF-8, and this
// parser does not fail.
std::optional<std::string> bytesOf(const std::vector<uint8_t>& body) { return std::string(body.begin(), body.end()); }

}  // namespace

GADOMIDLoadTask::GADOMIDLoadTask(const platform::URL& url, platform::URLRequestCachePolicy cachePolicy, int attemptsCount,
                                 std::shared_ptr<platform::DispatchQueue> completionQueue, Parser parser,
                                 Completion completion)
    : request_(url, cachePolicy),
      attemptsCount_(attemptsCount),
      completionQueue_(std::move(completionQueue)),
      parser_(std::move(parser)),
      completion_(std::move(completion)) {}

std::shared_ptr<GADOMIDLoadTask> GADOMIDLoadTask::taskToLoadString(const platform::URL& url, int attemptsCount,
                                                                   Completion completion) {
    return taskToLoadString(url, attemptsCount, platform::DispatchQueue::main(), std::move(completion));
}

std::shared_ptr<GADOMIDLoadTask> GADOMIDLoadTask::taskToLoadString(
    const platform::URL& url, int attemptsCount, std::shared_ptr<platform::DispatchQueue> completionQueue,
    Completion completion) {
    return std::shared_ptr<GADOMIDLoadTask>(new GADOMIDLoadTask(url, platform::URLRequestCachePolicy::UseProtocolCachePolicy,
                                                                attemptsCount, std::move(completionQueue), textOf,
                                                                std::move(completion)));
}

std::shared_ptr<GADOMIDLoadTask> GADOMIDLoadTask::taskToSendPing(const platform::URL& url,
                                                                 std::shared_ptr<platform::DispatchQueue> completionQueue,
                                                                 Completion completion) {
    return std::shared_ptr<GADOMIDLoadTask>(
        new GADOMIDLoadTask(url, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, 1,
                            std::move(completionQueue), bytesOf, std::move(completion)));
}

void GADOMIDLoadTask::start() {
    // The handler's strong reference keeps the task alive while the request runs, even if the
    // caller drops its own. This needs an object owned by a shared_ptr, which the factories
    // provide.
    auto self = shared_from_this();
    auto task = platform::URLSession::shared()->dataTask(
        request_, [self](std::optional<std::vector<uint8_t>> data, std::shared_ptr<const platform::HTTPURLResponse>,
                         std::optional<platform::Error> error) { self->handleResponse(std::move(data), std::move(error)); });
    // URL session tasks are created suspended; without this call nothing is sent.
    task->resume();
}

void GADOMIDLoadTask::handleResponse(std::optional<std::vector<uint8_t>> data, std::optional<platform::Error> error) {
    ++attemptNumber_;
    // With attemptsCount 3, errors on attempts 1 and 2 start again and an error on attempt 3 is
    // delivered. A ping has a count of 1, and 1 < 1 is false, so it is not repeated. A count of 0
    // still sends one request.
    if (error && attemptNumber_ < attemptsCount_) {
        start();
        return;
    }
    std::optional<std::string> result;
    // Missing data without an error is parsed as an empty body. When the parser rejects the text,
    // result and error are both empty, so a completion cannot take a missing error as proof of a
    // result.
    if (!error) result = parser_(data ? *data : std::vector<uint8_t>());
    if (!completionQueue_ || !completion_) return;
    // The block is mutable so that it can move the captured result and error into the call instead
    // of copying them.
    completionQueue_->async([completion = std::move(completion_), result = std::move(result),
                             error = std::move(error)]() mutable { completion(std::move(result), std::move(error)); });
}
