/*
 * Delivers a generated signal or an error, straight from the installed generator or through a
 * cache of one result. With a positive success time to live, a request is answered from the cache
 * or queued until a fill completes; the fill answers the queue, stores its result and times the
 * next fill. refreshScheduled_ keeps this to a single chain: it is set when a fill starts, stays
 * set while the next one is timed, and is cleared when a fill ends without a positive time to
 * live. The cache state has no lock and depends on the main thread.
 */
#include "ads/request/paw/GADPAWSignalCollector.h"

#include <mutex>

#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/dispatch/GADOperation.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADJSON.h"
#include "platform/core/DispatchQueue.h"

using platform::Error;
using platform::Value;

namespace {

// Guards the generator, which may be installed on one thread while another reads it; callers of
// generator() must hold it.
std::mutex gGeneratorLock;
GADPAWSignalCollector::Generator& generator() {
    static auto* const installed = new GADPAWSignalCollector::Generator();
    return *installed;
}

using Pair = std::pair<std::optional<GADGeneratedSignal>, std::optional<Error>>;

void post(const char* name, Value::Dictionary userInfo) {
    GADNotificationCenter::sharedInstance()->postNotificationName(name, GADEventContext::rootContext(), &userInfo);
}

}  // namespace

void GADPAWSignalCollector::setGenerator(Generator installed) {
    std::lock_guard<std::mutex> guard(gGeneratorLock);
    generator() = std::move(installed);
}

const std::shared_ptr<GADPAWSignalCollector>& GADPAWSignalCollector::sharedInstance() {
    static const auto* instance = new std::shared_ptr<GADPAWSignalCollector>([] {
        std::shared_ptr<GADPAWSignalCollector> collector(new GADPAWSignalCollector());
        collector->observe();
        // Starts the first fill as soon as the collector exists, if caching is on, so the cache
        // may be full before a page asks. It goes through the main thread because sharedInstance
        // may be called elsewhere.
        GADRunOnMainThread([weak = std::weak_ptr(collector)] {
            if (auto self = weak.lock()) self->updateRefreshSettings();
        });
        return collector;
    }());
    return *instance;
}

void GADPAWSignalCollector::observe() {
    std::weak_ptr<GADPAWSignalCollector> weakSelf = weak_from_this();
    observers_.addObserverForName(kGADSettingsUpdateDidNotification, GADObserverCollection::allObjects(),
                                  platform::OperationQueue::mainQueue(), [weakSelf](const GADNotification&) {
                                      if (auto self = weakSelf.lock()) self->updateRefreshSettings();
                                  });
}

// Can only start the chain of fills. When the setting drops to 0, nothing is stopped here; the
// next fill to finish reads the new value and decides whether to go on.
void GADPAWSignalCollector::updateRefreshSettings() {
    if (GADSettings::sharedInstance()->doubleForKey("paw:signal_cache_ttl:success") > 0) maybeUpdateCachedSignals();
}

void GADPAWSignalCollector::collectPAWSignalsWithCompletionHandlerNoCache(Completion completion) {
    Generator generate;
    {
        std::lock_guard<std::mutex> guard(gGeneratorLock);
        // Copied under the lock but called after its release, so a slow generator, or one that
        // installs another, doesn't block on this mutex.
        generate = generator();
    }
    if (!generate) return completion(std::nullopt, GADErrorWithCode(GADErrorInternalError, "Signal generation is not available."));
    generate(std::move(completion));
}

void GADPAWSignalCollector::collectPAWSignalsWithCompletionHandler(Completion completion) {
    // With caching off the completion is passed on untouched: no access notification is posted,
    // and it runs on whatever queue the generator uses.
    if (GADSettings::sharedInstance()->doubleForKey("paw:signal_cache_ttl:success") <= 0)
        return collectPAWSignalsWithCompletionHandlerNoCache(std::move(completion));

    // A cached error counts as a hit too, so a failure is repeated to pages until the next fill
    // instead of triggering a new attempt for each request.
    const bool hit = cachedSignals_ || cachedError_;
    const int64_t start = GADMillisecondsSinceBoot();
    // Adds the access notification ahead of the caller's completion. As start is taken at the
    // request, the latency of a miss includes the wait for the fill.
    Completion wrapper = [completion = std::move(completion), hit, start](std::optional<GADGeneratedSignal> signal,
                                                                         std::optional<Error> error) {
        Value::Dictionary userInfo{{"latency", Value(GADElapsedMilliseconds(start, GADMillisecondsSinceBoot()))}};
        if (error) userInfo["error"] = GADJSONSafeError(*error);
        if (hit) userInfo["description"] = Value("cache_hit");
        post(kGADPAWSignalsCacheAccessNotification, std::move(userInfo));
        completion(std::move(signal), std::move(error));
    };
    if (hit) {
        // Even a hit is answered later, so the completion never runs inside the caller's own call.
        // The pair is copied now, and a refill in between doesn't alter this answer.
        platform::DispatchQueue::main()->async([wrapper = std::move(wrapper), signal = cachedSignals_, error = cachedError_] {
            wrapper(signal, error);
        });
        return;
    }
    // Queued before the fill is started, so that the fill's completion is certain to find it,
    // however quickly it comes.
    pendingCompletionHandlers_.push_back(std::move(wrapper));
    maybeUpdateCachedSignals();
}

void GADPAWSignalCollector::maybeUpdateCachedSignals() {
    // The timer in updateCachedSignals bypasses this check on purpose: the flag is still set when
    // it fires, and going through here would end the chain.
    if (!refreshScheduled_) updateCachedSignals();
}

void GADPAWSignalCollector::updateCachedSignals() {
    refreshScheduled_ = true;
    const int64_t start = GADMillisecondsSinceBoot();
    std::weak_ptr<GADPAWSignalCollector> weakSelf = weak_from_this();
    auto work = [weakSelf](GADOperation::Finish finish) {
        auto self = weakSelf.lock();
        if (!self) return finish(Pair{}, std::nullopt);
        // The generator's error travels inside the pair, which leaves the second argument of
        // finish for errors of the operation itself.
        self->collectPAWSignalsWithCompletionHandlerNoCache(
            [finish](std::optional<GADGeneratedSignal> signal, std::optional<Error> error) { finish(Pair{signal, error}, std::nullopt); });
    };
    auto done = [weakSelf, start](std::any result, std::optional<Error> operationError) {
        Pair pair = result.has_value() ? std::any_cast<Pair>(result) : Pair{};
        // An operation error replaces the pair entirely, so a signal and such an error are never
        // passed on together.
        if (operationError) pair = Pair{std::nullopt, operationError};
        GADRunOnMainThread([weakSelf, start, pair = std::move(pair)] {
            auto self = weakSelf.lock();
            if (!self) return;
            const auto& [signal, error] = pair;
            // The queue is moved out before the loop because a completion may ask for another
            // signal, which would otherwise grow the vector being iterated.
            auto pending = std::move(self->pendingCompletionHandlers_);
            self->pendingCompletionHandlers_.clear();
            for (auto& completion : pending) completion(signal, error);
            Value::Dictionary userInfo{{"latency", Value(GADElapsedMilliseconds(start, GADMillisecondsSinceBoot()))}};
            if (error) userInfo["error"] = GADJSONSafeError(*error);
            post(kGADPAWSignalsCacheUpdateNotification, std::move(userInfo));

            const auto& settings = GADSettings::sharedInstance();
            double timeToLive = settings->doubleForKey("paw:signal_cache_ttl:success");
            const double failureTimeToLive = settings->doubleForKey("paw:signal_cache_ttl:fail");
            // With 300 for success and 30 for failure, an error is kept for 30 seconds; with 0 for
            // failure it is kept for 300, like a signal.
            if (error && failureTimeToLive > 0) timeToLive = failureTimeToLive;
            if (timeToLive > 0) {
                // Both halves are overwritten together, so a successful fill removes an earlier
                // error. Until this point the old pair keeps serving hits while the refill runs.
                self->cachedSignals_ = signal;
                self->cachedError_ = error;
                platform::DispatchQueue::main()->after(timeToLive, [weakSelf] {
                    if (auto again = weakSelf.lock()) again->updateCachedSignals();
                });
            } else {
                self->cachedSignals_.reset();
                self->cachedError_.reset();
                // Ends the chain; without this, maybeUpdateCachedSignals would never start another
                // fill after caching is turned on again.
                self->refreshScheduled_ = false;
            }
        });
    };
    GADOperation::make("paw-signal-cache", GADSettings::sharedInstance()->doubleForKey("paw:signal_cache_timeout"), std::move(work),
                       std::move(done))
        ->start();
}
