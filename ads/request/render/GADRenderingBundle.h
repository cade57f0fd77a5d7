#pragma once
// Renders one server transaction: a renderer per ad configuration, in server order, several at
// a time when the response allows it ("max_parallel_renderers"; configurations sharing a
// "parallel_key" take turns; a "render_serially" one runs alone). The first filled result in
// configuration order wins: a later fill waits for every earlier configuration still rendering.
// Once decided, the bundle pings the fill or no-fill URLs and answers once, on a global queue,
// with the winner, the network entries of the response information, and the errors.
//
// The winner is the first result with an ad; only without any fill is it the first result that
// answered with a list of ads, even an empty one (else the last configuration). An earlier empty
// answer never hides the fill the bundle decided on.
//
// Each configuration is no-fill-pinged at most once: a configuration after the winner that had
// already failed when the bundle decided is pinged with the complete list of the networks tried,
// not also with the part of it known when its own turn came in the walk.
//
// All state lives on the lock queue "com.zivire.vorov.n.ad-rendering"; renders start on a
// global queue. The bundle is kept alive by its pending renders and callbacks; results that
// arrive after the decision only ping their late-load URLs.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ads/request/render/GADAdRenderResult.h"
#include "ads/request/render/GADResponseInfo.h"
#include "platform/core/DispatchQueue.h"

class GADServerTransaction;

inline constexpr const char* kGADAdRenderingQueueLabel = "com.zivire.vorov.n.ad-rendering";

class GADRenderingBundle : public std::enable_shared_from_this<GADRenderingBundle> {
public:
    using InternalCompletion = std::function<void(std::shared_ptr<GADAdRenderResult> winner,
                                                  GADResponseInfo::NetworkInfos networks, GADErrors errors)>;

    static std::shared_ptr<GADRenderingBundle> make(std::shared_ptr<const GADServerTransaction> transaction,
                                                    InternalCompletion completion);

    // Runs the render loop on the lock queue.
    void start();

    const std::shared_ptr<platform::DispatchQueue>& lockQueue() const { return lockQueue_; }
    size_t maxParallelRenderers() const { return maxParallelRenderers_; }

private:
    GADRenderingBundle(std::shared_ptr<const GADServerTransaction> transaction, InternalCompletion completion);

    // Lock queue only, all of them.
    void renderNext();
    void startSlot(size_t index);
    void applyRenderResult(size_t index, const std::shared_ptr<GADAdRenderResult>& rendered);
    void slotDone(size_t index);
    void finish();
    std::string parallelKey(size_t index) const;

    bool finished_ = false;
    bool renderingSerially_ = false;
    const std::shared_ptr<platform::DispatchQueue> lockQueue_;
    const std::shared_ptr<const GADServerTransaction> transaction_;
    const std::vector<platform::Value::Dictionary> configurations_;
    const platform::Value::Dictionary common_;
    GADNullableRenderResultArray renderResultArray_;
    InternalCompletion internalCompletionHandler_;
    std::set<std::string> renderOperationsInProgress_;
    size_t maxParallelRenderers_ = 1;
    double startTimeInterval_ = 0;
};

using GADRenderCompletionHandler =
    std::function<void(GADAds ads, GADErrors errors, std::shared_ptr<GADResponseInfo> responseInfo)>;

// Renders the transaction and answers once, on a global queue, with the winner's ads, the
// errors and the load's response information.
void GADRenderServerTransaction(std::shared_ptr<const GADServerTransaction> transaction,
                                GADRenderCompletionHandler completionHandler);
