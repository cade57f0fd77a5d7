#pragma once
// One ad load from a prepared targeting to a list of loaded ads. Every ad format enters the
// request road here: it waits for the application configuration when so configured, makes the
// server request, lets it collect signals and its URL request, tries the server-transaction
// sources in turn (each bounded by "server_transaction_source_timeout") and hands the first
// transaction to the rendering bundle.
//
// Contract:
//  - Every load answers exactly once with (ads or none, errors, response information). Early
//    failures carry an empty response information; from the server request's creation on, every
//    error carries the response information's dictionary under "gad_response_info", and
//    "com.zivire.server-request.load.did" is posted before the answer (user info {"ads": the
//    ads' class names}, empty without ads).
//  - The answer runs on the calling thread for an unsupported system, on the main queue for the
//    invalidated and refused outcomes of the main-queue step, and otherwise on a background
//    queue. The ad source keeps itself alive until its answer has returned.
//  - invalidateAndCancel() ends the running load at its next checkpoint with public error 11; it
//    does not cancel work already under way.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/request/render/GADAdRendering.h"
#include "platform/foundation/Error.h"

class GADResponseInfo;
class GADServerRequest;
class GADServerTransaction;
class GADTargeting;
class GADAdSource;

class GADAdSourceDelegate {
public:
    virtual ~GADAdSourceDelegate() = default;
    // No with an error ends the load with that error; no without one lets it go on.
    virtual bool adSourceShouldLoadRequest(const GADAdSource& adSource, const GADTargeting& targeting,
                                           std::optional<platform::Error>& error) = 0;
};

class GADAdSource : public std::enable_shared_from_this<GADAdSource> {
public:
    using Completion = std::function<void(std::optional<GADAds> ads, GADErrors errors,
                                          std::shared_ptr<const GADResponseInfo> responseInfo)>;

    static std::shared_ptr<GADAdSource> make(std::weak_ptr<GADAdSourceDelegate> delegate = {});

    void loadAdsWithTargeting(std::shared_ptr<GADTargeting> targeting, Completion completion);
    void invalidateAndCancel() { invalidated_.store(true); }
    bool invalidated() const { return invalidated_.load(); }

private:
    explicit GADAdSource(std::weak_ptr<GADAdSourceDelegate> delegate) : delegate_(std::move(delegate)) {}
    void createServerRequestOnMainQueue(std::shared_ptr<GADTargeting> targeting, Completion completion);
    void asyncLoadAd(std::shared_ptr<GADServerRequest> serverRequest, Completion completion);
    void asyncLoadWithSignals(std::shared_ptr<GADServerRequest> serverRequest, Completion completion);
    void loadFromServerTransactionSources(std::shared_ptr<GADServerRequest> serverRequest,
                                          std::vector<std::string> sources, size_t index, GADErrors errors,
                                          Completion completion);
    void loadServerTransaction(std::shared_ptr<GADServerTransaction> transaction, GADErrors errors,
                               Completion completion);
    void renderServerTransaction(std::shared_ptr<GADServerTransaction> transaction, Completion completion);
    static void callCompletionHandlerWithInvalidatedError(const Completion& completion);

    const std::weak_ptr<GADAdSourceDelegate> delegate_;
    std::atomic<bool> invalidated_{false};
};

inline constexpr const char* kGADServerTransactionSourceOperationName = "server-transaction-source";
