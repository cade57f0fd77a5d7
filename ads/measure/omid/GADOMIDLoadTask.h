#pragma once
// One fetch for the measurement scripts on the shared URL session: a ping (one attempt, no
// cached data) or a text download with a number of attempts, retried at once on a transport
// error. The completion runs once, on the given queue; the task keeps itself alive until then.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"

class GADOMIDLoadTask : public std::enable_shared_from_this<GADOMIDLoadTask> {
public:
    // The result: the body as text (text loads: nullopt when it is not UTF-8) or as raw bytes
    // (pings); nullopt on a transport error, which comes with it.
    using Completion = std::function<void(std::optional<std::string> result, std::optional<platform::Error> error)>;

    // Completion on the main queue.
    static std::shared_ptr<GADOMIDLoadTask> taskToLoadString(const platform::URL& url, int attemptsCount,
                                                            Completion completion);
    static std::shared_ptr<GADOMIDLoadTask> taskToLoadString(const platform::URL& url, int attemptsCount,
                                                            std::shared_ptr<platform::DispatchQueue> completionQueue,
                                                            Completion completion);
    static std::shared_ptr<GADOMIDLoadTask> taskToSendPing(const platform::URL& url,
                                                          std::shared_ptr<platform::DispatchQueue> completionQueue,
                                                          Completion completion);

    void start();
    const platform::URLRequest& request() const { return request_; }

private:
    using Parser = std::function<std::optional<std::string>(const std::vector<uint8_t>& body)>;
    GADOMIDLoadTask(const platform::URL& url, platform::URLRequestCachePolicy cachePolicy, int attemptsCount,
                    std::shared_ptr<platform::DispatchQueue> completionQueue, Parser parser, Completion completion);
    void handleResponse(std::optional<std::vector<uint8_t>> data, std::optional<platform::Error> error);

    platform::URLRequest request_;
    int attemptsCount_;
    int attemptNumber_ = 0;
    std::shared_ptr<platform::DispatchQueue> completionQueue_;
    Parser parser_;
    Completion completion_;
};
