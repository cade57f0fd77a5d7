#pragma once
// Notification centres: the process's default centre and private ones. Observers register for a
// name (or every name) and optionally one sender; posting delivers to each matching observer.
//
// Contract:
//  - post() delivers to the observers registered when it starts, in registration order, and
//    returns only after every one of them has run.
//  - An observer without a queue runs synchronously on the poster's thread. An observer with an
//    OperationQueue runs as an operation on that queue while the poster waits; when the poster
//    already runs on that queue (the main operation queue on the main thread, the queue's
//    underlying dispatch queue, or inside another notification block delivered by that queue)
//    the block runs inline instead. A suspended queue keeps the poster waiting until it resumes.
//  - An observer added during a post does not receive that post. An observer removed during a
//    post (by any thread) is not called for it afterwards; a block already running finishes.
//  - Tokens remove their observer when destroyed; removeObserver() does it explicitly. Removing
//    twice, or after the centre is gone, is harmless.
//  - Thread-safe: observers may be added, removed and posted to from any thread, and a block may
//    post, add or remove observers.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

class Object;
class OperationQueue;

struct Notification {
    std::string name;
    const void* object = nullptr;        // the sender's identity (compared, never dereferenced)
    std::shared_ptr<void> objectRef;     // optionally, the sender itself
    Value::Dictionary userInfo;
    // User-info entries that are objects rather than values (an error, a presenter), by key.
    std::map<std::string, std::shared_ptr<void>, std::less<>> userInfoObjects;
};

class NotificationCenter : public std::enable_shared_from_this<NotificationCenter> {
public:
    using Block = std::function<void(const Notification&)>;

    // Removes its observer when destroyed. Move-only.
    class ObserverToken {
    public:
        ObserverToken() = default;
        ~ObserverToken();
        ObserverToken(ObserverToken&& other) noexcept;
        ObserverToken& operator=(ObserverToken&& other) noexcept;
        ObserverToken(const ObserverToken&) = delete;
        ObserverToken& operator=(const ObserverToken&) = delete;

        void remove();
        bool isActive() const;

    private:
        friend class NotificationCenter;
        ObserverToken(std::weak_ptr<NotificationCenter> center, uint64_t id);
        std::weak_ptr<NotificationCenter> center_;
        uint64_t id_ = 0;
    };

    static const std::shared_ptr<NotificationCenter>& defaultCenter();
    static std::shared_ptr<NotificationCenter> make();
    ~NotificationCenter();

    // `name` empty: every name. `sender` nullptr: every sender. `queue` nullptr: the poster's thread.
    [[nodiscard]] ObserverToken addObserver(std::string name, const void* sender,
                                            std::shared_ptr<OperationQueue> queue, Block block);
    void removeObserver(ObserverToken& token);

    void post(std::string name, const void* sender = nullptr, Value::Dictionary userInfo = {});
    // A platform object posting about itself: its identity, and the object itself attached
    // (objectRef) while it is shared-owned, so that observers can reach the sender.
    void post(std::string name, Object& sender, Value::Dictionary userInfo = {});
    void post(const Notification& notification);

private:
    NotificationCenter();
    void removeObserver(uint64_t id);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
