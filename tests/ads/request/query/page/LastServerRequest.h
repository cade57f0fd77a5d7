/*
 * Keeps the newest announced server request for a test that asks later, null until the first one,
 * with one lock around both the observer's write and the read in get.
 */
#pragma once
// The server request that "load.will" announced last while it lives.

#include <memory>
#include <mutex>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/request/load/GADServerRequest.h"

class LastServerRequest {
public:
    LastServerRequest() {
        observers_.addObserverForName(kGADServerRequestLoadWill, GADObserverCollection::allObjects(), nullptr,
                                      [this](const GADNotification& notification) {
                                          std::lock_guard<std::mutex> guard(lock_);
                                          last_ = std::dynamic_pointer_cast<GADServerRequest>(notification.object);
                                      });
    }
    std::shared_ptr<GADServerRequest> get() {
        std::lock_guard<std::mutex> guard(lock_);
        return last_;
    }

private:
    std::mutex lock_;
    std::shared_ptr<GADServerRequest> last_;
    // Declared last and so destroyed first, while the lock and the pointer that its block uses
    // still exist.
    GADObserverCollection observers_;
};
