#pragma once
// The holder of one owner's registrations on the SDK's notification bus. The registrations end
// when the collection is destroyed; an owner whose blocks capture it weakly is thus observed for
// exactly its own life.
//
// Adding is meant for the owner's set-up code; destruction may happen on any thread.

#include <memory>
#include <mutex>
#include <vector>

#include "ads/core/events/GADNotificationCenter.h"

class GADObserverCollection {
public:
    GADObserverCollection() = default;
    ~GADObserverCollection();
    GADObserverCollection(const GADObserverCollection&) = delete;
    GADObserverCollection& operator=(const GADObserverCollection&) = delete;

    // The sentinel sender that stands for every sender.
    static const std::shared_ptr<platform::Object>& allObjects();

    // A null object is refused with an error event and registers nothing. `queue` null: the
    // posting thread.
    void addObserverForName(const std::string& name, const std::shared_ptr<platform::Object>& object,
                            std::shared_ptr<platform::OperationQueue> queue, GADNotificationCenter::Block block);

    size_t count() const;

private:
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<GADObserverToken>> observers_;
};
