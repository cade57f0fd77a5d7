#pragma once
// The engine that builds a request's signal dictionary. It holds the process-wide registry of
// global signal sources under short keys (filled once, never changed); each collection adds the
// targeting's sources on top (a per-request source replaces a global one of the same key) and a
// "time" source, runs every source on the queue it names, gathers the signals on a serial write
// queue of its own and merges them into one flat JSON-safe dictionary.
//
// Contract:
//  - The completion of createSignalDictionaryWithTargeting runs once, on the default global
//    queue, with a dictionary (possibly empty). Nothing is reported as an error.
//  - Sources that name no queue run on the main queue in slices of at least one block and about
//    10 ms, so the main run loop gets control between slices.
//  - Each collection waits for its sources at most "signal_source_timeout_secs" seconds (read
//    when the collection starts; a value that is not a number of seconds above 0 and up to a day
//    counts as the default, 5), on the platform clock. A source that has not answered by then is
//    left out and reported; its late answer is dropped. So a stuck source costs one request its
//    keys, and later collections still run.
//  - At most "number_of_max_concurrent_operation_for_generating_signals" collections run at once
//    (read once, at creation; below 1: no limit); the others wait in order.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ads/request/signals/GADSignalSource.h"
#include "platform/foundation/Value.h"

namespace platform {
class OperationQueue;
}
class GADTargeting;

inline constexpr const char* kGADSignalSourceTimeoutSetting = "signal_source_timeout_secs";

class GADSignals : public std::enable_shared_from_this<GADSignals> {
public:
    using SignalSources = std::map<std::string, std::shared_ptr<GADSignalSource>>;
    using Signals = std::map<std::string, std::shared_ptr<const GADSignal>>;
    using DictionaryCompletion = std::function<void(platform::Value::Dictionary)>;
    using SignalsCompletion = std::function<void(Signals)>;

    static const std::shared_ptr<GADSignals>& sharedInstance();
    // An engine over a registry of the caller's (the shared one uses defaultSignalSources()).
    static std::shared_ptr<GADSignals> make(SignalSources globalSignalSources);
    // The global sources this system has, by key.
    static SignalSources defaultSignalSources();

    void createSignalDictionaryWithTargeting(const std::shared_ptr<GADTargeting>& targeting,
                                             DictionaryCompletion completion);
    // The same without the concurrency limit.
    void internalCreateSignalDictionaryWithTargeting(const std::shared_ptr<GADTargeting>& targeting,
                                                     DictionaryCompletion completion);
    // Runs the sources and hands their non-null signals, by key, to the completion (global queue).
    void updatedSignalsWithSignalSources(const SignalSources& signalSources, SignalsCompletion completion);
    // Lets each signal write in turn, then makes the result JSON-safe.
    static platform::Value::Dictionary dictionaryWithSignals(const std::vector<std::shared_ptr<const GADSignal>>& signals);
    // Main thread: runs one slice of the waiting main-queue blocks.
    void runMainQueueSignalUpdateBlocks();

    const SignalSources& globalSignalSources() const { return signalSources_; }

private:
    explicit GADSignals(SignalSources globalSignalSources);

    const SignalSources signalSources_;
    std::deque<std::function<void()>> mainQueueSignalUpdateBlocks_;  // main queue only
    std::shared_ptr<platform::OperationQueue> signalCreationQueue_;
};
