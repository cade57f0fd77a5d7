#pragma once
// Generates the ad signal that publishers' registered web views receive, and, while the setting
// "paw:signal_cache_ttl:success" is above 0, keeps the last one (or the last error) and refills it
// by itself every time to live, so that pages get an answer at once. Requests that arrive during
// a fill wait for it and are answered in arrival order. Everything but the generation itself
// runs on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/request/signals/GADGeneratedSignal.h"
#include "platform/foundation/Error.h"

inline constexpr const char* kGADPAWSignalsCacheAccessNotification = "com.zivire.paw.signals.cache.access";
inline constexpr const char* kGADPAWSignalsCacheUpdateNotification = "com.zivire.paw.signals.cache.update";

class GADPAWSignalCollector : public std::enable_shared_from_this<GADPAWSignalCollector> {
public:
    using Completion = std::function<void(std::optional<GADGeneratedSignal> signal, std::optional<platform::Error> error)>;
    // Public signal generation for a banner signal request of type "requester_type_6"; installed
    // by the SDK's entry. Calls its completion once, on any queue.
    using Generator = std::function<void(Completion completion)>;
    static void setGenerator(Generator generator);

    static const std::shared_ptr<GADPAWSignalCollector>& sharedInstance();

    // Main thread. Served from the cache when it holds a pair ("cache_hit"); otherwise by the
    // next fill.
    void collectPAWSignalsWithCompletionHandler(Completion completion);
    void collectPAWSignalsWithCompletionHandlerNoCache(Completion completion);
    void updateRefreshSettings();

private:
    GADPAWSignalCollector() = default;
    void observe();
    void maybeUpdateCachedSignals();
    void updateCachedSignals();

    bool refreshScheduled_ = false;
    GADObserverCollection observers_;
    std::optional<GADGeneratedSignal> cachedSignals_;
    std::optional<platform::Error> cachedError_;
    std::vector<Completion> pendingCompletionHandlers_;
};
