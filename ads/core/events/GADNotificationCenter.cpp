/*
 * Runs the SDK's own notification bus on a private platform center and relays a fixed list of
 * system notifications into it. SDK posts are given a timestamp, wrapped once into a shared
 * notification and delivered through deliver; relayed ones go straight to the private center.
 * While unhandled-action logging is on, a post also carries an event ID: named observers mark that
 * ID on the serial lockQueue_, and a check queued after delivery logs action posts that nobody
 * marked.
 */
#include "ads/core/events/GADNotificationCenter.h"

#include <optional>

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADEventLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "platform/core/Clock.h"
#include "platform/util/UUID.h"

namespace {

// Carries the ID from the post to the observer wrappers, which report it back as handled.
constexpr const char* kEventsUUIDKey = "_events_uuid";
constexpr const char* kActionPrefix = "com.zivire.ad.action.received.";
// Names that start with this are delivered on the main thread when posted through deliver:
// "com.zivire.mt.ad.application-leave.will" is one, "com.zivire.native-ad.unapproved-click.did" is
// not.
constexpr const char* kMainThreadPrefix = "com.zivire.mt";

void stamp(platform::Value::Dictionary& userInfo) {
    // A timestamp already present is kept, so a caller can supply the time of the event itself,
    // and stamping twice does no harm.
    if (userInfo.find(kGADTimestampKey) == userInfo.end()) {
        userInfo[kGADTimestampKey] = platform::Value(platform::Clock::current().now());
    }
}

platform::Value::Dictionary stamped(const platform::Value::Dictionary* userInfo) {
    platform::Value::Dictionary info = userInfo ? *userInfo : platform::Value::Dictionary{};
    stamp(info);
    return info;
}

// objectRef holds a platform::Object: the SDK poster of a bus post, or the platform sender that
// attached itself to a relayed post (see relayedSender).
GADNotification fromPlatform(const platform::Notification& n) {
    GADNotification out;
    out.name = n.name;
    // The cast from void is unchecked: it holds only if the pointer was stored as a
    // platform::Object and not as some other base or derived type.
    out.object = std::static_pointer_cast<platform::Object>(n.objectRef);
    out.sender = n.object;
    out.userInfo = n.userInfo;
    for (const auto& [key, value] : n.userInfoObjects) {
        out.userInfoObjects.emplace(key, std::static_pointer_cast<platform::Object>(value));
    }
    return out;
}

// A bus post carries its SDK notification, made once: every observer reads that one instead of a
// copy of its user info each (a page's answer in it may be megabytes).
constexpr const char* kDeliveredNotificationKey = "_gad_notification";

platform::Notification carrying(std::shared_ptr<GADNotification> delivered, std::shared_ptr<void> objectRef) {
    platform::Notification n;
    n.name = delivered->name;
    // This address is what an observer registered for one object is matched against, so it has to
    // be the same pointer that addObserverForName passes on.
    n.object = delivered->sender;
    n.objectRef = std::move(objectRef);
    // The name and sender are read from delivered above, so this move has to come last. The
    // platform user info stays empty; observers read it from the carried notification.
    n.userInfoObjects.emplace(kDeliveredNotificationKey, std::move(delivered));
    return n;
}

const GADNotification* deliveredNotification(const platform::Notification& n) {
    auto it = n.userInfoObjects.find(kDeliveredNotificationKey);
    // The pointer is borrowed from n and is valid only while n holds the entry. The cast back is
    // exact because carrying stores a GADNotification under this key.
    return it == n.userInfoObjects.end() ? nullptr : static_cast<const GADNotification*>(it->second.get());
}

// The sender a platform poster attached to its notification, kept for the bus's observers (the
// window that became key, the scene that changes state). Every platform sender of a relayed
// name is a platform::Object and attaches itself as one; an attachment that is not the sender
// itself is not passed on.
std::shared_ptr<void> relayedSender(const platform::Notification& n) {
    return n.objectRef && n.objectRef.get() == n.object ? n.objectRef : nullptr;
}

// One flag for the process: the first post with an object reads the settings, and later posts skip
// that. A direct call of updateUnhandledObserverLogging reads them again.
std::once_flag gUnhandledLoggingOnce;

}  // namespace

const std::vector<std::string>& GADNotificationCenter::relayedNotificationNames() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* names = new std::vector<std::string>{
        "NSUserDefaultsDidChangeNotification",
        "UIApplicationWillEnterForegroundNotification",
        "UIApplicationDidBecomeActiveNotification",
        "UIApplicationDidEnterBackgroundNotification",
        "UIApplicationWillResignActiveNotification",
        "UIApplicationDidChangeStatusBarOrientationNotification",
        "UIDeviceOrientationDidChangeNotification",
        "CTRadioAccessTechnologyDidChangeNotification",
        "UIWindowDidBecomeKeyNotification",
        "com.ump.post.log",
        "AVAudioSessionMediaServicesWereResetNotification",
        "AVAudioSessionRouteChangeNotification",
        "UISceneWillDeactivateNotification",
        "UISceneWillEnterForegroundNotification",
        "UISceneDidEnterBackgroundNotification",
        "UISceneDidActivateNotification",
        "CTServiceRadioAccessTechnologyDidChangeNotification",
    };
    return *names;
}

const std::shared_ptr<GADNotificationCenter>& GADNotificationCenter::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADNotificationCenter>([] {
        std::shared_ptr<GADNotificationCenter> center(new GADNotificationCenter());
        center->registerRelays();
        return center;
    }());
    return *instance;
}

GADNotificationCenter::GADNotificationCenter()
    : center_(platform::NotificationCenter::make()),
      lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.events", GADQueueAttribute::Serial,
                                        GADQualityOfService::Utility)) {}

GADNotificationCenter::~GADNotificationCenter() {
    for (auto& token : observers_) token.remove();
}

void GADNotificationCenter::registerRelays() {
    std::weak_ptr<GADNotificationCenter> weakSelf =
        std::static_pointer_cast<GADNotificationCenter>(shared_from_this());
    for (const std::string& name : relayedNotificationNames()) {
        observers_.push_back(platform::NotificationCenter::defaultCenter()->addObserver(
            name, nullptr, nullptr, [weakSelf](const platform::Notification& n) {
                std::shared_ptr<GADNotificationCenter> self = weakSelf.lock();
                if (!self) return;
                // A relayed post does not pass through deliver, so it gets no event ID and no
                // check of the posting thread.
                auto relayed = std::make_shared<GADNotification>();
                relayed->name = n.name;
                relayed->sender = n.object;
                // If the poster did not attach itself, object stays null but the sender address is
                // still set, so observers filtering on that sender can still match.
                std::shared_ptr<void> sender = relayedSender(n);
                relayed->object = std::static_pointer_cast<platform::Object>(sender);
                relayed->userInfo = stamped(&n.userInfo);
                self->center_->post(carrying(std::move(relayed), std::move(sender)));
            }));
    }
}

void GADNotificationCenter::updateUnhandledObserverLogging() {
    std::shared_ptr<GADSettings> settings = GADSettings::sharedInstance();
    bool enabled = settings->boolForKey("enable_unhandled_action_logging") &&
                   GADEventLogger::sharedInstance()->synchronousEnabled();
    // The flag is atomic because posts read it on whatever thread they run. The allowlist is a
    // plain set used only on lockQueue_, so its replacement is queued there and applies to the
    // checks queued after it.
    enableUnhandledEventLogging_.store(enabled);
    std::set<std::string> allowlist;
    for (const platform::Value& name : settings->arrayForKey("unhandled_action_whitelist")) {
        // Entries that are not texts are skipped.
        if (const std::string* s = name.asString()) allowlist.insert(*s);
    }
    std::weak_ptr<GADNotificationCenter> weakSelf =
        std::static_pointer_cast<GADNotificationCenter>(shared_from_this());
    lockQueue_->async([weakSelf, allowlist = std::move(allowlist)]() mutable {
        if (auto self = weakSelf.lock()) self->allowlistedUnhandledEvents_ = std::move(allowlist);
    });
}

void GADNotificationCenter::updateUnhandledObserverLoggingOnce() {
    std::call_once(gUnhandledLoggingOnce, [this] { updateUnhandledObserverLogging(); });
}

void GADNotificationCenter::postNotificationName(const std::string& name,
                                                 const std::shared_ptr<platform::Object>& object,
                                                 const platform::Value::Dictionary* userInfo,
                                                 const GADUserInfoObjects& userInfoObjects) {
    // A post without an object is dropped here, before the user info is copied for nothing.
    if (!object) return;
    postNotificationName(name, object, stamped(userInfo), userInfoObjects);
}

void GADNotificationCenter::postNotificationName(const std::string& name,
                                                 const std::shared_ptr<platform::Object>& object,
                                                 platform::Value::Dictionary&& userInfo,
                                                 const GADUserInfoObjects& userInfoObjects) {
    if (!object) return;
    updateUnhandledObserverLoggingOnce();
    stamp(userInfo);
    std::string eventID;
    if (enableUnhandledEventLogging_.load()) {
        // The ID is added only while logging is on. An empty eventID tells deliver that there is
        // nothing to check afterwards.
        eventID = platform::UUID().UUIDString();
        userInfo[kEventsUUIDKey] = platform::Value(eventID);
    }
    deliver(name, object, GADUserInfo(std::move(userInfo)), userInfoObjects, eventID);
}

void GADNotificationCenter::postNotificationName(const std::string& name,
                                                 const std::shared_ptr<platform::Object>& object,
                                                 const GADUserInfo& userInfo,
                                                 const GADUserInfoObjects& userInfoObjects) {
    if (!object) return;
    updateUnhandledObserverLoggingOnce();
    // With a timestamp present and no ID to add, the user info can go on as it is, without a new
    // dictionary. In the other cases a copy goes through the overload that stamps it.
    if (userInfo.contains(kGADTimestampKey) && !enableUnhandledEventLogging_.load()) {
        deliver(name, object, userInfo, userInfoObjects, std::string());
        return;
    }
    // The post adds to it: a user info of its own.
    postNotificationName(name, object, platform::Value::Dictionary(userInfo.dictionary()), userInfoObjects);
}

void GADNotificationCenter::deliver(const std::string& name, const std::shared_ptr<platform::Object>& object,
                                    GADUserInfo userInfo, const GADUserInfoObjects& userInfoObjects,
                                    const std::string& eventID) {
    auto delivered = std::make_shared<GADNotification>();
    delivered->name = name;
    delivered->object = object;
    delivered->sender = object.get();
    delivered->userInfo = std::move(userInfo);
    for (const auto& [key, value] : userInfoObjects) {
        // Null objects are left out, so a key found in a delivered SDK post has an object behind
        // it.
        if (value) delivered->userInfoObjects.emplace(key, value);
    }
    // The notification shares ownership of the object, which keeps the poster alive until a
    // delivery moved to the main queue has run.
    platform::Notification notification = carrying(std::move(delivered), object);

    // The search is limited to position 0, which makes it a starts-with test. A post from another
    // thread is logged and then moved to the main queue, so its observers have not yet run when
    // the call returns. The closure holds the platform center itself and does not depend on this
    // object.
    if (name.rfind(kMainThreadPrefix, 0) == 0 && !platform::DispatchQueue::isMainThread()) {
        GADLogErrorEventWithFormat(nullptr, "Main thread notification posted on a background thread. Name: %@", name);
        platform::DispatchQueue::main()->async(
            [center = center_, notification = std::move(notification)] { center->post(notification); });
        return;
    }

    center_->post(notification);

    if (!eventID.empty()) {
        // The context is looked up now and captured, so the log line can be labelled without the
        // closure holding the posting object itself.
        std::shared_ptr<GADEventContext> context = GADEventContextForObject(object);
        std::weak_ptr<GADNotificationCenter> weakSelf =
            std::static_pointer_cast<GADNotificationCenter>(shared_from_this());
        lockQueue_->async([weakSelf, name, eventID, context] {
            std::shared_ptr<GADNotificationCenter> self = weakSelf.lock();
            if (!self) return;
            // Three conditions must hold for the log line: the name contains the action prefix, it
            // is not on the allowlist, and no named observer has marked the ID. For
            // "com.zivire.ad.action.received.open" with one named observer, the ID is in the set
            // and nothing is logged.
            if (name.find(kActionPrefix) != std::string::npos &&
                self->allowlistedUnhandledEvents_.count(name) == 0 &&
                self->handledNotificationIDs_.count(eventID) == 0) {
                GADLogErrorEventWithFormat(context, "No observers for action notification. Name: %@", name);
            }
            // The ID belongs to this one post, so it is erased whatever the outcome; otherwise the
            // set would grow with each handled post.
            self->handledNotificationIDs_.erase(eventID);
        });
    }
}

std::shared_ptr<GADObserverToken> GADNotificationCenter::addObserverForName(
    const std::string& name, const std::shared_ptr<platform::Object>& object,
    std::shared_ptr<platform::OperationQueue> queue, Block block) {
    // No block gives a null token, which removeEventObserver accepts.
    if (!block) return nullptr;
    std::weak_ptr<GADNotificationCenter> weakSelf =
        std::static_pointer_cast<GADNotificationCenter>(shared_from_this());
    // An observer registered without a name does not count as handling an action, since it did not
    // ask for that action in particular.
    bool named = !name.empty();
    // The mark of a handled action is taken on the posting thread, before a queued observer runs,
    // so the post's own check (queued after delivery) always sees it.
    auto wrapper = [weakSelf, named, block = std::move(block)](const platform::Notification& n) {
        const GADNotification* delivered = deliveredNotification(n);
        // Holds a converted notification when none is carried. It is declared outside the
        // condition so that delivered still points to a living object when the block is called
        // below.
        std::optional<GADNotification> made;
        if (!delivered) delivered = &made.emplace(fromPlatform(n));
        if (named) {
            if (auto self = weakSelf.lock(); self && self->enableUnhandledEventLogging_.load()) {
                auto it = delivered->userInfo.find(kEventsUUIDKey);
                const std::string* id = it != delivered->userInfo.end() ? it->second.asString() : nullptr;
                if (id && !id->empty()) {
                    // Posts may come from several threads, so the set is changed only on
                    // lockQueue_. The closure holds the center weakly, so a pending mark does not
                    // prolong its life.
                    self->lockQueue_->async([weakSelf, eventID = *id] {
                        if (auto s = weakSelf.lock()) s->handledNotificationIDs_.insert(eventID);
                    });
                }
            }
        }
        block(*delivered);
    };
    return std::make_shared<GADObserverToken>(
        center_->addObserver(name, object ? static_cast<const void*>(object.get()) : nullptr, std::move(queue),
                             std::move(wrapper)));
}

void GADNotificationCenter::removeEventObserver(const std::shared_ptr<GADObserverToken>& token) {
    if (token) token->remove();
}

void GADPostNotification(const std::string& name, const std::shared_ptr<platform::Object>& object,
                         const platform::Value::Dictionary* userInfo) {
    GADNotificationCenter::sharedInstance()->postNotificationName(name, object, userInfo);
}

void GADPostNotification(const std::string& name, const std::shared_ptr<platform::Object>& object,
                         const platform::Value::Dictionary& userInfo) {
    GADNotificationCenter::sharedInstance()->postNotificationName(name, object, &userInfo);
}

void GADPostNotification(const std::string& name, const std::shared_ptr<platform::Object>& object,
                         platform::Value::Dictionary&& userInfo) {
    GADNotificationCenter::sharedInstance()->postNotificationName(name, object, std::move(userInfo));
}

void GADPostNotification(const std::string& name, const std::shared_ptr<platform::Object>& object,
                         const GADUserInfo& userInfo) {
    GADNotificationCenter::sharedInstance()->postNotificationName(name, object, userInfo);
}

void GADPostNotification(const std::string& name, const std::shared_ptr<platform::Object>& object,
                         const platform::Value::Dictionary& userInfo, const GADUserInfoObjects& userInfoObjects) {
    GADNotificationCenter::sharedInstance()->postNotificationName(name, object, &userInfo, userInfoObjects);
}

void GADPostNotificationOnMainThread(const std::string& name, const std::shared_ptr<platform::Object>& object,
                                     platform::Value::Dictionary userInfo) {
    // A missing object is caught before the switch to the main thread, which would otherwise be
    // made for a post that is dropped.
    if (!object) return;
    // The closure owns copies of the name and a share of the object, so the caller may release its
    // own before the post runs. It is mutable because the user info is moved out of it.
    GADRunOnMainThread(
        [name, object, userInfo = std::move(userInfo)]() mutable { GADPostNotification(name, object, std::move(userInfo)); });
}

// Shows the object by class name and the user info as compact JSON; entries of userInfoObjects do
// not appear. A post named "x" with no object begins "{name = x; object = (null); userInfo = ".
std::string GADNotificationDescription(const GADNotification& notification) {
    const std::string object = notification.object ? notification.object->className() : "(null)";
    return "{name = " + notification.name + "; object = " + object + "; userInfo = " +
           platform::Value(notification.userInfo.dictionary()).toJSON(platform::Value::JSONStyle::Compact) + "}";
}
