/*
 * Bridges the observation of one key to a plain block. make registers a callback that holds the
 * observer weakly, then stores a self-reference that keeps the observer and its object alive. Only
 * invalidateAndCancel drops that reference, so letting go of the returned pointer does not end the
 * observation.
 */
#include "ads/core/dispatch/GADKeyValueObserver.h"

std::shared_ptr<GADKeyValueObserver> GADKeyValueObserver::make(std::shared_ptr<platform::Object> object,
                                                               std::string key, std::function<void()> block) {
    std::shared_ptr<GADKeyValueObserver> observer(
        new GADKeyValueObserver(std::move(object), std::move(key), std::move(block)));
    // Without an object nothing is registered and no self-reference is taken, so isObserving is
    // false from the start.
    if (observer->object_) {
        std::weak_ptr<GADKeyValueObserver> weakObserver = observer;
        observer->observation_ = observer->object_->observe(
            observer->key_, platform::KeyValueObservingOptions::New, [weakObserver](const platform::KeyValueChange&) {
                // The locked pointer keeps the observer, and with it the block, alive while the
                // block runs.
                auto self = weakObserver.lock();
                if (self && self->block_) self->block_();
            });
        observer->retainCycle_ = observer;
    }
    return observer;
}

GADKeyValueObserver::GADKeyValueObserver(std::shared_ptr<platform::Object> object, std::string key,
                                         std::function<void()> block)
    : object_(std::move(object)), block_(std::move(block)), key_(std::move(key)) {}

void GADKeyValueObserver::invalidateAndCancel() {
    // The self-reference is dropped outside the lock: it may be the last one.
    std::shared_ptr<GADKeyValueObserver> keepAlive;
    {
        std::lock_guard<std::mutex> lock(lock_);
        observation_.invalidate();
        keepAlive = std::move(retainCycle_);
        retainCycle_ = nullptr;
    }
}

bool GADKeyValueObserver::isObserving() const {
    std::lock_guard<std::mutex> lock(lock_);
    // The self-reference doubles as the observing flag, so it must be set and cleared together
    // with the observation.
    return retainCycle_ != nullptr;
}
