/*
 * Delivers notifications to registered observers, either inline on the poster's thread or as an
 * operation on the observer's queue while the poster waits. Registering appends a shared record
 * under the centre's mutex and returns a token that knows the centre weakly and the record by id.
 * A post copies the matching records under that mutex, releases it and then runs the blocks, so a
 * block may itself post, add or remove. Removal clears a flag on the shared record, and a post
 * already under way checks that flag before each call.
 */
#include "platform/foundation/NotificationCenter.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Object.h"

namespace platform {

namespace {

// Shared between the centre's list and the posts under way, so a record erased from the list lives
// on until the last post holding it is done.
struct Observer {
    uint64_t id = 0;
    std::string name;
    const void* sender = nullptr;
    std::shared_ptr<OperationQueue> queue;
    NotificationCenter::Block block;
    // Atomic because removal clears it under the centre's mutex while a post reads it without.
    std::atomic<bool> active{true};
};

// The operation queue whose notification block this thread is running, so that a post from
// inside such a block to an observer on the same queue runs inline instead of waiting on itself.
thread_local const OperationQueue* tDeliveringQueue = nullptr;

// Restores the previous queue rather than null: when a block of queue A posts inline to queue B,
// the thread must count as delivering for A again once B's block returns.
class DeliveringOn {
public:
    explicit DeliveringOn(const OperationQueue* queue) : previous_(tDeliveringQueue) { tDeliveringQueue = queue; }
    ~DeliveringOn() { tDeliveringQueue = previous_; }

private:
    const OperationQueue* previous_;
};

// True when waiting for an operation on `queue` could mean waiting for the caller itself. A
// concurrent underlying queue is left out because it can run the operation on another thread
// meanwhile. `queue` must not be null; post() handles that case first.
bool posterRunsOn(const std::shared_ptr<OperationQueue>& queue) {
    if (tDeliveringQueue == queue.get()) return true;
    if (queue == OperationQueue::mainQueue()) return DispatchQueue::isMainThread();
    auto underlying = queue->underlyingQueue();
    return underlying && DispatchQueue::current() == underlying.get() && underlying->kind() != DispatchQueue::Kind::Concurrent;
}

}  // namespace

struct NotificationCenter::Impl {
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;
    // Starts at 1 because a token uses id 0 for "nothing to remove".
    uint64_t nextId = 1;
};

NotificationCenter::ObserverToken::ObserverToken(std::weak_ptr<NotificationCenter> center, uint64_t id)
    : center_(std::move(center)), id_(id) {}

NotificationCenter::ObserverToken::~ObserverToken() { remove(); }

NotificationCenter::ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : center_(std::move(other.center_)), id_(other.id_) {
    // Moving leaves an integer unchanged, so without this the moved-from token's destructor would
    // remove the observer that now belongs to the new token.
    other.id_ = 0;
}

NotificationCenter::ObserverToken& NotificationCenter::ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        // The observer held so far has to go first, since no other token could remove it once the
        // id is overwritten.
        remove();
        center_ = std::move(other.center_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

// Does nothing for a default, moved-from or already removed token. When the centre is gone, its
// list went with it and only the token's own state is cleared.
void NotificationCenter::ObserverToken::remove() {
    if (id_ == 0) return;
    if (auto center = center_.lock()) center->removeObserver(id_);
    id_ = 0;
    center_.reset();
}

bool NotificationCenter::ObserverToken::isActive() const { return id_ != 0 && !center_.expired(); }

const std::shared_ptr<NotificationCenter>& NotificationCenter::defaultCenter() {
    // The pointer is never deleted, so code running during static destruction can still use the
    // centre.
    static const auto* center = new std::shared_ptr<NotificationCenter>(make());
    return *center;
}

std::shared_ptr<NotificationCenter> NotificationCenter::make() {
    // The constructor is private, which rules out make_shared. Shared ownership is required
    // because addObserver() builds its tokens from weak_from_this().
    return std::shared_ptr<NotificationCenter>(new NotificationCenter());
}

NotificationCenter::NotificationCenter() : impl_(std::make_unique<Impl>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter::ObserverToken NotificationCenter::addObserver(std::string name, const void* sender,
                                                                  std::shared_ptr<OperationQueue> queue, Block block) {
    auto observer = std::make_shared<Observer>();
    observer->name = std::move(name);
    observer->sender = sender;
    observer->queue = std::move(queue);
    observer->block = std::move(block);
    std::lock_guard lock(impl_->mutex);
    // Id and insertion share one lock, so list order is registration order and ids rise along it.
    observer->id = impl_->nextId++;
    impl_->observers.push_back(observer);
    return ObserverToken(weak_from_this(), observer->id);
}

void NotificationCenter::removeObserver(ObserverToken& token) { token.remove(); }

void NotificationCenter::removeObserver(uint64_t id) {
    std::shared_ptr<Observer> removed;
    {
        std::lock_guard lock(impl_->mutex);
        for (auto it = impl_->observers.begin(); it != impl_->observers.end(); ++it) {
            if ((*it)->id == id) {
                removed = *it;
                // A post that copied this record before the erase finds the flag cleared and skips
                // it.
                removed->active = false;
                impl_->observers.erase(it);
                break;
            }
        }
    }
    // `removed` (and the block's captures) is released outside the lock.
}

void NotificationCenter::post(std::string name, const void* sender, Value::Dictionary userInfo) {
    Notification notification;
    notification.name = std::move(name);
    notification.object = sender;
    notification.userInfo = std::move(userInfo);
    post(notification);
}

void NotificationCenter::post(std::string name, Object& sender, Value::Dictionary userInfo) {
    Notification notification;
    notification.name = std::move(name);
    notification.object = &sender;
    // Null when the sender is not shared-owned, for instance an object on the stack; observers
    // then get only its address in `object`.
    notification.objectRef = sender.weak_from_this().lock();
    notification.userInfo = std::move(userInfo);
    post(notification);
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(impl_->mutex);
        for (const auto& o : impl_->observers) {
            if (!o->name.empty() && o->name != notification.name) continue;
            // A post without a sender reaches only observers registered without one; an observer
            // for sender p gets just the posts whose object is p.
            if (o->sender && o->sender != notification.object) continue;
            targets.push_back(o);
        }
    }
    for (const auto& observer : targets) {
        // Checked right before each call, so a block that removes a later observer still prevents
        // that one's delivery in the same post.
        if (!observer->active || !observer->block) continue;
        if (!observer->queue) {
            observer->block(notification);
            continue;
        }
        if (posterRunsOn(observer->queue)) {
            DeliveringOn marker(observer->queue.get());
            observer->block(notification);
            continue;
        }
        const OperationQueue* queue = observer->queue.get();
        // The operation holds the observer, which in turn keeps the raw `queue` pointer valid.
        auto operation = BlockOperation::make([observer, notification, queue] {
            // The observer may have been removed while the operation sat in the queue.
            if (!observer->active) return;
            DeliveringOn marker(queue);
            observer->block(notification);
        });
        observer->queue->addOperation(operation);
        // Waiting here, before the next observer is started, keeps registration order even across
        // different queues.
        operation->waitUntilFinished();
    }
}

}  // namespace platform
