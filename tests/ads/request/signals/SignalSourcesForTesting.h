/*
 * Supplies signal sources with predictable behaviour and a receiver for the dictionary a
 * collection ends with. A test registers the sources under keys in a GADSignals, passes
 * CollectedDictionary::completion() to a collection, waits for done() and then reads the result.
 * Sources and receiver can be used from different threads at once, so their changing state sits
 * behind a mutex. The blocks they hand out point back at their object, which must therefore
 * outlive every call of them.
 */
#pragma once
// Signal sources for the engine's tests: fixed dictionaries on a queue, asynchronous sources
// that answer when the test says, and sources that hand out no block.

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ads/request/signals/GADBlockSignalSource.h"
#include "ads/request/signals/GADSignalSource.h"
#include "ads/request/signals/GADSignals.h"
#include "ads/request/signals/GADStaticSignal.h"
#include "platform/core/DispatchQueue.h"

namespace adstest {

inline std::shared_ptr<GADSignalSource> staticSource(std::shared_ptr<platform::DispatchQueue> queue,
                                                     platform::Value::Dictionary entries) {
    // The block owns a copy of the entries and makes a new signal from it on each run, so one
    // source can serve several collections with the same answer.
    return GADBlockSignalSource::make(std::move(queue), [entries] { return GADStaticSignal::make(entries); });
}

inline std::shared_ptr<GADSignalSource> globalStaticSource(platform::Value::Dictionary entries) {
    return staticSource(platform::DispatchQueue::global(platform::QoS::Default), std::move(entries));
}

// Keeps every completion it is handed; answers only through answer().
class HeldAsynchronousSource : public GADSignalSource {
public:
    bool getAsynchronousSignalCreationBlock(GADAsynchronousSignalCreationBlock& block) override {
        block = [this](GADSignalCompletion completion) {
            // A collection may add a completion while the test thread polls asked(), hence the
            // lock.
            std::lock_guard<std::mutex> lock(lock_);
            completions_.push_back(std::move(completion));
        };
        return true;
    }
    // Counts every request so far, answered or not: completions are never removed, so after
    // answer(0) the next request still gets index 1.
    size_t asked() const {
        std::lock_guard<std::mutex> lock(lock_);
        return completions_.size();
    }
    // Answers the request with this index, counted from 0 in the order of asking. An index not yet
    // asked for makes at() throw, so wait for asked() to exceed it first. The completion stays
    // stored, which lets a test answer late or again.
    void answer(size_t index, platform::Value::Dictionary entries) {
        GADSignalCompletion completion;
        {
            std::lock_guard<std::mutex> lock(lock_);
            // Copied out so that it runs without the lock: an answer can start the next
            // collection, which may ask this source again and would then need the same
            // non-recursive mutex.
            completion = completions_.at(index);
        }
        completion(GADStaticSignal::make(std::move(entries)));
    }

private:
    mutable std::mutex lock_;
    std::vector<GADSignalCompletion> completions_;
};

enum class MissingBlockKind { Queue, Asynchronous };

// Claims to have a block by returning true but leaves the block parameter empty, for the one
// operation that `kind` names. The other operation returns false, as a source without it does.
class MissingBlockSource : public GADSignalSource {
public:
    explicit MissingBlockSource(MissingBlockKind kind) : kind_(kind) {}
    bool getSignalUpdateQueue(std::shared_ptr<platform::DispatchQueue>& queue, GADSignalCreationBlock&) override {
        if (kind_ != MissingBlockKind::Queue) return false;
        queue = platform::DispatchQueue::global(platform::QoS::Default);
        return true;
    }
    bool getAsynchronousSignalCreationBlock(GADAsynchronousSignalCreationBlock&) override {
        return kind_ == MissingBlockKind::Asynchronous;
    }

private:
    MissingBlockKind kind_;
};

// Answers neither operation.
class SilentSource : public GADSignalSource {};

// One collection's answer, filled on the global queue.
class CollectedDictionary {
public:
    GADSignals::DictionaryCompletion completion() {
        return [this](platform::Value::Dictionary dictionary) {
            std::lock_guard<std::mutex> lock(lock_);
            ++calls_;
            // The count, dictionary and thread flag change under one lock, so once done() is true
            // the other two are already in place. A second call would replace the dictionary and
            // raise the count.
            dictionary_ = std::move(dictionary);
            onMainThread_ = platform::DispatchQueue::isMainThread();
        };
    }
    bool done() const {
        std::lock_guard<std::mutex> lock(lock_);
        return calls_ > 0;
    }
    int calls() const {
        std::lock_guard<std::mutex> lock(lock_);
        return calls_;
    }
    platform::Value::Dictionary dictionary() const {
        std::lock_guard<std::mutex> lock(lock_);
        // Before any answer this is an empty dictionary, the same as an empty answer; done() or
        // calls() tells them apart.
        return dictionary_.value_or(platform::Value::Dictionary());
    }
    bool ranOnMainThread() const {
        std::lock_guard<std::mutex> lock(lock_);
        return onMainThread_;
    }

private:
    mutable std::mutex lock_;
    int calls_ = 0;
    bool onMainThread_ = false;
    std::optional<platform::Value::Dictionary> dictionary_;
};

}  // namespace adstest
