/*
 * Turns a set of signal sources into one flat dictionary per request. A request may first wait in
 * an operation queue for a free slot; then the global sources, the targeting's and a start
 * timestamp are put in one map, and each source is sent to its own queue, called directly, or put
 * in the shared main-queue backlog. Their answers meet in a GADSignalCollection, whose result is
 * merged and made JSON-safe. The registry is constant after construction, while the backlog is
 * shared by all collections of one engine.
 */
#include "ads/request/signals/GADSignals.h"

#include <cmath>

#include "ads/core/dispatch/GADAsyncOperation.h"
#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADJSON.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/signals/GADBlockSignalSource.h"
#include "ads/request/signals/GADDefaultSignalSources.h"
#include "ads/request/signals/GADSignalCollection.h"
#include "ads/request/signals/GADStaticSignal.h"
#include "platform/core/DispatchQueue.h"

namespace {

// The budget is checked after a block, not during it, so one long block can overrun it.
constexpr double kMainQueueSliceSeconds = 0.01;
constexpr double kDefaultSignalSourceTimeoutSeconds = 5;
constexpr double kLongestSignalSourceTimeoutSeconds = 86400;

// A value from the servers that is not a usable limit must not switch the limit off.
double signalSourceTimeout() {
    double seconds = GADSettings::sharedInstance()->doubleForKey(kGADSignalSourceTimeoutSetting);
    // Infinity and NaN fail the first test. For example 0, -3 and 90000 all give 5, while 86400
    // itself is accepted.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > kLongestSignalSourceTimeoutSeconds) {
        return kDefaultSignalSourceTimeoutSeconds;
    }
    return seconds;
}

const std::shared_ptr<platform::DispatchQueue>& defaultGlobalQueue() {
    return platform::DispatchQueue::global(platform::QoS::Default);
}

}  // namespace

const std::shared_ptr<GADSignals>& GADSignals::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADSignals>(make(defaultSignalSources()));
    return *instance;
}

std::shared_ptr<GADSignals> GADSignals::make(SignalSources globalSignalSources) {
    return std::shared_ptr<GADSignals>(new GADSignals(std::move(globalSignalSources)));
}

GADSignals::SignalSources GADSignals::defaultSignalSources() { return GADDefaultSignalSources(); }

GADSignals::GADSignals(SignalSources globalSignalSources) : signalSources_(std::move(globalSignalSources)) {
    int64_t maxConcurrent =
        GADSettings::sharedInstance()->integerForKey("number_of_max_concurrent_operation_for_generating_signals");
    // Below 1 the queue stays null, and that null is what createSignalDictionaryWithTargeting
    // takes as "no limit".
    if (maxConcurrent >= 1) {
        signalCreationQueue_ = platform::OperationQueue::make("com.zivire.vorov.n.signal-creation");
        signalCreationQueue_->setMaxConcurrentOperationCount(static_cast<long>(maxConcurrent));
    }
}

void GADSignals::createSignalDictionaryWithTargeting(const std::shared_ptr<GADTargeting>& targeting,
                                                     DictionaryCompletion completion) {
    if (!signalCreationQueue_) return internalCreateSignalDictionaryWithTargeting(targeting, std::move(completion));
    // The engine owns the queue that holds this operation, so a strong reference here would form a
    // cycle for as long as the operation waits.
    std::weak_ptr<GADSignals> weakSelf = weak_from_this();
    signalCreationQueue_->addOperation(GADAsyncOperation::make(
        [weakSelf, targeting, completion = std::move(completion)](GADAsyncOperation::Completion finish) {
            auto self = weakSelf.lock();
            if (!self) return finish();
            self->internalCreateSignalDictionaryWithTargeting(
                targeting, [completion, finish](platform::Value::Dictionary dictionary) {
                    // The caller's completion runs before finish, so its work still counts as part
                    // of the operation.
                    completion(std::move(dictionary));
                    finish();
                });
        }));
}

void GADSignals::internalCreateSignalDictionaryWithTargeting(const std::shared_ptr<GADTargeting>& targeting,
                                                             DictionaryCompletion completion) {
    // A copy, because the registry is shared by collections that may run at the same time.
    SignalSources sources = signalSources_;
    if (targeting) {
        // A null source in the targeting also replaces the global one and is skipped later, so it
        // removes that key from this request.
        for (auto& [key, source] : targeting->signalSources()) sources[key] = source;
    }
    auto self = shared_from_this();
    defaultGlobalQueue()->async([self, sources = std::move(sources), completion = std::move(completion)]() mutable {
        // Read before any source is started and captured by value, so it marks the start of the
        // collection, not the moment the "time" block runs. Waiting for a concurrency slot is not
        // included. The assignment below also replaces a targeting source keyed "time".
        double startSignalsTimestamp = GADSecondsSinceBoot();
        sources["time"] = GADBlockSignalSource::make(defaultGlobalQueue(), [startSignalsTimestamp] {
            return GADStaticSignal::make({{"start_signals_timestamp", platform::Value(startSignalsTimestamp)}});
        });
        self->updatedSignalsWithSignalSources(sources, [completion = std::move(completion)](Signals signals) {
            std::vector<std::shared_ptr<const GADSignal>> list;
            list.reserve(signals.size());
            // The map yields signals in key order, which decides conflicts: if static signals
            // under "a" and "b" write different texts to the same entry, the one from "b" stays.
            for (auto& [key, signal] : signals) list.push_back(std::move(signal));
            completion(dictionaryWithSignals(list));
        });
    });
}

// Works in two passes: the first asks each source for its block and registers its key, the second
// starts the blocks. A source that is null or implements neither operation is not awaited, so it
// cannot delay the result.
void GADSignals::updatedSignalsWithSignalSources(const SignalSources& signalSources, SignalsCompletion completion) {
    auto collection = GADSignalCollection::make(std::move(completion));
    std::vector<std::pair<std::shared_ptr<platform::DispatchQueue>, std::function<void()>>> queuedBlocks;
    std::vector<std::function<void()>> mainQueueBlocks;
    std::vector<std::pair<std::string, GADAsynchronousSignalCreationBlock>> asynchronousBlocks;

    for (const auto& [key, source] : signalSources) {
        if (!source) continue;
        std::shared_ptr<platform::DispatchQueue> queue;
        GADSignalCreationBlock block;
        GADAsynchronousSignalCreationBlock asynchronousBlock;
        if (source->getSignalUpdateQueue(queue, block)) {
            if (!block) {
                GADLogErrorEventWithFormat(nullptr, "Signal source didn't provide a block.\nSignal source: %@", key);
                block = [] { return std::shared_ptr<const GADSignal>(); };
            }
            collection->await(key);
            auto wrapper = [collection, key = key, block = std::move(block)] { collection->sourceDidAnswer(key, block()); };
            if (queue) {
                queuedBlocks.emplace_back(std::move(queue), std::move(wrapper));
            } else {
                mainQueueBlocks.push_back(std::move(wrapper));
            }
        } else if (source->getAsynchronousSignalCreationBlock(asynchronousBlock)) {
            if (!asynchronousBlock) {
                GADLogErrorEventWithFormat(nullptr, "Signal source didn't provide a block.\nSignal source: %@", key);
                asynchronousBlock = [](GADSignalCompletion done) { done(nullptr); };
            }
            collection->await(key);
            asynchronousBlocks.emplace_back(key, std::move(asynchronousBlock));
        }
    }

    // Every awaited key is known before any source can answer, so an early answer cannot finish
    // the collection while later sources are still being started.
    collection->start(signalSourceTimeout());
    for (auto& [queue, wrapper] : queuedBlocks) queue->async(std::move(wrapper));
    // These blocks are called on the current thread, one after another. One that blocks holds up
    // those after it and the main-queue batch below, while the time limit is already running.
    for (auto& [key, block] : asynchronousBlocks) {
        block([collection, key = key](std::shared_ptr<const GADSignal> signal) {
            collection->sourceDidAnswer(key, std::move(signal));
        });
    }
    if (!mainQueueBlocks.empty()) {
        auto self = shared_from_this();
        // The backlog is touched only on the main queue, so the blocks are appended there and not
        // here. Blocks left over from an earlier collection stay ahead of them.
        platform::DispatchQueue::main()->async([self, blocks = std::move(mainQueueBlocks)]() mutable {
            for (auto& block : blocks) self->mainQueueSignalUpdateBlocks_.push_back(std::move(block));
            self->runMainQueueSignalUpdateBlocks();
        });
    }
}

void GADSignals::runMainQueueSignalUpdateBlocks() {
    double start = GADSecondsSinceBoot();
    // With blocks of 4 ms each, the checks see 4, 8 and 12 ms, so three run in this slice and the
    // rest wait for the next. An empty backlog simply ends the call, which makes a surplus slice
    // harmless.
    while (!mainQueueSignalUpdateBlocks_.empty()) {
        std::function<void()> block = std::move(mainQueueSignalUpdateBlocks_.front());
        // Removed before it runs, so a slice started from inside the block could not run it again.
        mainQueueSignalUpdateBlocks_.pop_front();
        block();
        if (GADSecondsSinceBoot() - start >= kMainQueueSliceSeconds) break;
    }
    if (mainQueueSignalUpdateBlocks_.empty()) return;
    auto self = shared_from_this();
    platform::DispatchQueue::main()->async([self] { self->runMainQueueSignalUpdateBlocks(); });
}

platform::Value::Dictionary GADSignals::dictionaryWithSignals(const std::vector<std::shared_ptr<const GADSignal>>& signals) {
    platform::Value::Dictionary dictionary;
    for (const auto& signal : signals) {
        if (signal) signal->addSignalEntriesToMutableDictionary(dictionary);
    }
    return GADJSONSafeDictionary(dictionary);
}
