/*
 * Gathers the answers of sources running in parallel into one map, using a private serial queue in
 * place of a lock. Keys are registered with await before start arms the timer; each answer then
 * hops onto the queue and into record, and either the last awaited answer or timeOut leads to
 * finish, which hands the map to the completion.
 */
#include "ads/request/signals/GADSignalCollection.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/logging/GADEventLog.h"
#include "platform/core/DispatchQueue.h"

std::shared_ptr<GADSignalCollection> GADSignalCollection::make(Completion completion) {
    return std::shared_ptr<GADSignalCollection>(new GADSignalCollection(std::move(completion)));
}

GADSignalCollection::GADSignalCollection(Completion completion)
    : writeQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.signals-write", GADQueueAttribute::Serial,
                                         GADQualityOfService::UserInitiated)),
      completion_(std::move(completion)) {}

// Writes the set on the caller's thread, without a hop, so it must not be called once start has
// queued work.
void GADSignalCollection::await(const std::string& key) { awaitedKeys_.insert(key); }

void GADSignalCollection::start(double timeoutSeconds) {
    auto self = shared_from_this();
    writeQueue_->async([self, timeoutSeconds] {
        if (self->finished_) return;
        if (self->awaitedKeys_.empty()) return self->finish();
        // The timer holds the collection until it finishes; finishing cancels the timer.
        self->timer_ = platform::DispatchSourceTimer::make(self->writeQueue_);
        self->timer_->setEventHandler([self, timeoutSeconds] { self->timeOut(timeoutSeconds); });
        self->timer_->schedule(timeoutSeconds, 0);
        self->timer_->resume();
    });
}

void GADSignalCollection::sourceDidAnswer(const std::string& key, std::shared_ptr<const GADSignal> signal) {
    auto self = shared_from_this();
    writeQueue_->async([self, key, signal = std::move(signal)]() mutable { self->record(key, std::move(signal)); });
}

void GADSignalCollection::record(const std::string& key, std::shared_ptr<const GADSignal> signal) {
    // Erasing returns 0 for a key already answered or never awaited, so a second answer cannot
    // replace the first.
    if (finished_ || awaitedKeys_.erase(key) == 0) return;
    // A null signal still ends the wait for its key but leaves no entry in the map.
    if (signal) results_[key] = std::move(signal);
    if (awaitedKeys_.empty()) finish();
}

void GADSignalCollection::timeOut(double timeoutSeconds) {
    if (finished_) return;
    for (const std::string& key : awaitedKeys_) {
        GADLogErrorEventWithFormat(nullptr, "Signal source timed out and was skipped.\nKey: %@\nTimeout: %.1f seconds.",
                                   key, timeoutSeconds);
    }
    awaitedKeys_.clear();
    finish();
}

void GADSignalCollection::finish() {
    finished_ = true;
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    // Completion and results are moved out to another queue, so a slow completion does not occupy
    // the write queue.
    platform::DispatchQueue::global(platform::QoS::Default)
        ->async([completion = std::move(completion_), results = std::move(results_)]() mutable {
            completion(std::move(results));
        });
    completion_ = nullptr;
}
