#pragma once
// The SDK's private notification bus. Every internal event is posted here by name with its
// posting object and a user-info dictionary; the application never sees this traffic. The bus
// also relays a fixed list of platform notifications from the default centre, so that SDK
// components observe one centre only.
//
// Contract:
//  - A post must name its object: a post without one does nothing at all.
//  - Every delivered user info holds "timestamp" (seconds since 1970, a double) unless the
//    poster gave one, which is left unchanged. All observers of one post read the same
//    notification: it is made once per post, not copied for each. A repost of a delivered user
//    info shares it with the first post.
//  - Observers without an operation queue run synchronously on the posting thread, during the
//    post; observers with one run as operations on it (the poster waits for them).
//  - A name beginning "com.zivire.mt" posted off the main thread is reported as an error event
//    and delivered asynchronously on the main queue; the post returns at once.
//  - Relayed platform notifications keep their name, their sender's identity and, when the
//    platform poster attached itself (Notification::objectRef, as a platform::Object), the
//    sender itself: the window of a key-window notice, the scene of a scene notice.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ads/core/events/GADUserInfo.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"

inline constexpr const char* kGADTimestampKey = "timestamp";

struct GADNotification {
    std::string name;
    std::shared_ptr<platform::Object> object;  // the SDK poster, or the relayed sender when attached
    const void* sender = nullptr;               // the poster's identity
    GADUserInfo userInfo;
    // User-info entries that are SDK objects (a presenter, a reward), by key.
    std::map<std::string, std::shared_ptr<platform::Object>, std::less<>> userInfoObjects;

    // The object under the key when it is of class T, else null.
    template <typename T>
    std::shared_ptr<T> userInfoObject(std::string_view key) const {
        auto it = userInfoObjects.find(key);
        return it == userInfoObjects.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    }
};

using GADUserInfoObjects = std::map<std::string, std::shared_ptr<platform::Object>, std::less<>>;

// An opaque registration; the registration ends when it is removed or the token is destroyed.
class GADObserverToken {
public:
    explicit GADObserverToken(platform::NotificationCenter::ObserverToken token) : token_(std::move(token)) {}
    void remove() { token_.remove(); }
    bool isActive() const { return token_.isActive(); }

private:
    platform::NotificationCenter::ObserverToken token_;
};

class GADNotificationCenter : public platform::Object {
public:
    using Block = std::function<void(const GADNotification&)>;

    static const std::shared_ptr<GADNotificationCenter>& sharedInstance();
    ~GADNotificationCenter() override;

    void postNotificationName(const std::string& name, const std::shared_ptr<platform::Object>& object,
                              const platform::Value::Dictionary* userInfo = nullptr,
                              const GADUserInfoObjects& userInfoObjects = {});
    // The same with a user info the bus may keep: it is not copied.
    void postNotificationName(const std::string& name, const std::shared_ptr<platform::Object>& object,
                              platform::Value::Dictionary&& userInfo, const GADUserInfoObjects& userInfoObjects = {});
    // The same with another notification's user info: shared, not copied, when it has its timestamp.
    void postNotificationName(const std::string& name, const std::shared_ptr<platform::Object>& object,
                              const GADUserInfo& userInfo, const GADUserInfoObjects& userInfoObjects = {});
    // `name` empty: every name. `object` null: every poster. `queue` null: the posting thread.
    std::shared_ptr<GADObserverToken> addObserverForName(const std::string& name,
                                                         const std::shared_ptr<platform::Object>& object,
                                                         std::shared_ptr<platform::OperationQueue> queue,
                                                         Block block);
    void removeEventObserver(const std::shared_ptr<GADObserverToken>& token);

    const std::shared_ptr<platform::NotificationCenter>& notificationCenter() const { return center_; }

    // (Re)reads the unhandled-action tracing settings; the second runs once per process.
    void updateUnhandledObserverLogging();
    void updateUnhandledObserverLoggingOnce();

    // The platform notifications relayed onto the bus, in registration order.
    static const std::vector<std::string>& relayedNotificationNames();

private:
    GADNotificationCenter();
    void registerRelays();
    void deliver(const std::string& name, const std::shared_ptr<platform::Object>& object, GADUserInfo userInfo,
                 const GADUserInfoObjects& userInfoObjects, const std::string& eventID);

    std::shared_ptr<platform::NotificationCenter> center_;
    std::vector<platform::NotificationCenter::ObserverToken> observers_;
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::set<std::string> handledNotificationIDs_;
    std::set<std::string> allowlistedUnhandledEvents_;
    std::atomic<bool> enableUnhandledEventLogging_{false};
};

void GADPostNotification(const std::string& name, const std::shared_ptr<platform::Object>& object,
                         const platform::Value::Dictionary* userInfo = nullptr);
void GADPostNotification(const std::string& name, const std::shared_ptr<platform::Object>& object,
                         const platform::Value::Dictionary& userInfo);
void GADPostNotification(const std::string& name, const std::shared_ptr<platform::Object>& object,
                         platform::Value::Dictionary&& userInfo);
void GADPostNotification(const std::string& name, const std::shared_ptr<platform::Object>& object,
                         const GADUserInfo& userInfo);
// Posts at once on the main thread, else asynchronously on the main queue; nothing without object.
void GADPostNotification(const std::string& name, const std::shared_ptr<platform::Object>& object,
                         const platform::Value::Dictionary& userInfo, const GADUserInfoObjects& userInfoObjects);
void GADPostNotificationOnMainThread(const std::string& name, const std::shared_ptr<platform::Object>& object,
                                     platform::Value::Dictionary userInfo = {});
// The notification as log text: "{name = <name>; object = <class of the object>; userInfo = <JSON>}".
std::string GADNotificationDescription(const GADNotification& notification);
