#pragma once
// Observation of one key of one object: the block runs on whatever thread changes the value.
// While observing, the observer keeps itself and the object alive; invalidateAndCancel ends the
// observation (once; a second call does nothing).

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Object.h"

class GADKeyValueObserver : public std::enable_shared_from_this<GADKeyValueObserver> {
public:
    static std::shared_ptr<GADKeyValueObserver> make(std::shared_ptr<platform::Object> object, std::string key,
                                                     std::function<void()> block);
    void invalidateAndCancel();
    bool isObserving() const;

private:
    GADKeyValueObserver(std::shared_ptr<platform::Object> object, std::string key, std::function<void()> block);

    mutable std::mutex lock_;
    std::shared_ptr<platform::Object> object_;
    std::function<void()> block_;
    std::string key_;
    platform::KeyValueObservation observation_;
    std::shared_ptr<GADKeyValueObserver> retainCycle_;
};
