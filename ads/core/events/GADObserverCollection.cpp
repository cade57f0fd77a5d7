/*
 * Ties bus registrations to the lifetime of one owner. Each add registers the block with the
 * shared notification centre and keeps the returned token under the lock. The destructor takes the
 * tokens out and has the centre remove each one.
 */
#include "ads/core/events/GADObserverCollection.h"

#include "ads/core/logging/GADEventLog.h"

namespace {
class AllObjectsSentinel final : public platform::Object {};
}  // namespace

const std::shared_ptr<platform::Object>& GADObserverCollection::allObjects() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* sentinel = new std::shared_ptr<platform::Object>(std::make_shared<AllObjectsSentinel>());
    return *sentinel;
}

GADObserverCollection::~GADObserverCollection() {
    std::vector<std::shared_ptr<GADObserverToken>> tokens;
    {
        // The lock covers only the swap, so the centre removes the tokens without lock_ held.
        std::lock_guard<std::mutex> lock(lock_);
        tokens.swap(observers_);
    }
    for (const auto& token : tokens) GADNotificationCenter::sharedInstance()->removeEventObserver(token);
}

void GADObserverCollection::addObserverForName(const std::string& name,
                                               const std::shared_ptr<platform::Object>& object,
                                               std::shared_ptr<platform::OperationQueue> queue,
                                               GADNotificationCenter::Block block) {
    if (!object) {
        GADLogErrorEventWithFormat(nullptr,
                                   "Cannot observe events from a nil object. The provided block will not be "
                                   "retained and may affect related objects' lifespans. Name: %@",
                                   name);
        return;
    }
    // The bus reads a null object as every poster, so the sentinel becomes null only here, after a
    // caller's own null was refused; otherwise an owner passing null by mistake would observe
    // everybody.
    std::shared_ptr<platform::Object> sender = object == allObjects() ? nullptr : object;
    std::shared_ptr<GADObserverToken> token = GADNotificationCenter::sharedInstance()->addObserverForName(
        name, sender, std::move(queue), std::move(block));
    if (!token) return;
    std::lock_guard<std::mutex> lock(lock_);
    observers_.push_back(std::move(token));
}

size_t GADObserverCollection::count() const {
    std::lock_guard<std::mutex> lock(lock_);
    return observers_.size();
}
