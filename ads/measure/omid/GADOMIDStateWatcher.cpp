/*
 * Turns system notifications about activation, device lock and volume into calls on the state
 * publisher of each active session. Starting reads the current activation and lock state first,
 * since notifications report later changes alone. Activation is remembered per container, either a
 * scene or the whole application, and a change passes through updateWithAppState(), which drops
 * repeats, tells the sessions concerned and then the delegate. Volume and lock changes go to the
 * active sessions without regard to container.
 */
#include "ads/measure/omid/GADOMIDStateWatcher.h"

#include "ads/measure/omid/GADOMIDAdSession.h"
#include "ads/measure/omid/GADOMIDPictureInPictureFinder.h"
#include "ads/measure/omid/GADOMIDAdSessionRegistry.h"
#include "platform/audio/AVAudioSession.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"

namespace {

// Active is the one state that counts as foregrounded, so an application that is on screen but
// inactive is reported as backgrounded.
GADOMIDAppState stateOf(platform::UIApplicationState state) {
    return state == platform::UIApplicationState::Active ? GADOMIDAppState::Foregrounded : GADOMIDAppState::Backgrounded;
}

GADOMIDAppState stateOf(platform::UISceneActivationState state) {
    switch (state) {
        case platform::UISceneActivationState::ForegroundActive: return GADOMIDAppState::Foregrounded;
        case platform::UISceneActivationState::ForegroundInactive:
        case platform::UISceneActivationState::Background:
        case platform::UISceneActivationState::Unattached: return GADOMIDAppState::Backgrounded;
    }
    // Reached for a value outside the listed enumerators, which gives the same answer as a
    // container without an entry.
    return GADOMIDAppState::Foregrounded;
}

std::shared_ptr<platform::UIScene> sceneOf(const platform::Notification& notification) {
    // The inner cast is unchecked and relies on the notification carrying a platform::Object. The
    // outer one gives null when that object is not a scene, which is why the handlers test the
    // result.
    return std::dynamic_pointer_cast<platform::UIScene>(
        std::static_pointer_cast<platform::Object>(notification.objectRef));
}

}  // namespace

GADOMIDStateWatcher::GADOMIDStateWatcher(std::shared_ptr<GADOMIDAdSessionRegistry> registry)
    : registry_(std::move(registry)) {}

void GADOMIDStateWatcher::start() {
    // Has to come first: it empties observers_, the list to which observePhoneLockState() adds its
    // own tokens.
    observeAppStateNotifications();
    observeDeviceVolume();
    observePhoneLockState();
}

void GADOMIDStateWatcher::stop() {
    // The recorded activation and lock states stay as they were until the next start() reads them
    // anew.
    observers_.clear();
    volumeObservation_.invalidate();
}

void GADOMIDStateWatcher::observe(const char* name, std::function<void(const platform::Notification&)> handler) {
    // The handlers capture a bare this, so the locked pointer must live until the handler returns.
    // The watcher must be owned by a shared_ptr before start(), or weak_from_this() is empty and
    // no handler runs.
    observers_.push_back(platform::NotificationCenter::defaultCenter()->addObserver(
        name, nullptr, nullptr, [weakSelf = weak_from_this(), handler = std::move(handler)](const platform::Notification& n) {
            if (auto self = weakSelf.lock()) handler(n);
        }));
}

void GADOMIDStateWatcher::observeAppStateNotifications() {
    // A repeated start begins with empty collections, so tokens do not pile up and scenes that
    // have gone leave no state behind.
    observers_.clear();
    appStateCache_.clear();
    auto application = platform::UIApplication::sharedApplication();
    // Observers run only while the watcher lives (checked in observe()).
    if (application->supportsMultipleScenes()) {
        // Needed because a missing entry reads as foregrounded. A scene in the background at start
        // is recorded as Backgrounded, so its later activation is seen as a change and published.
        for (const auto& scene : application->connectedScenes()) appStateCache_[{scene}] = stateOf(scene->activationState());
        observe(platform::UISceneWillConnectNotification, [this](const platform::Notification& n) {
            if (auto scene = sceneOf(n)) appStateCache_[{scene}] = stateOf(scene->activationState());
        });
        observe(platform::UISceneDidActivateNotification, [this](const platform::Notification& n) {
            if (auto scene = sceneOf(n)) updateWithAppState(GADOMIDAppState::Foregrounded, scene);
        });
        // A scene that leaves the screen can post both notifications. The second finds
        // Backgrounded already recorded and goes no further.
        for (const char* name : {platform::UISceneWillDeactivateNotification, platform::UISceneDidEnterBackgroundNotification}) {
            observe(name, [this](const platform::Notification& n) {
                if (auto scene = sceneOf(n)) updateWithAppState(GADOMIDAppState::Backgrounded, scene);
            });
        }
        observe(platform::UISceneDidDisconnectNotification, [this](const platform::Notification& n) {
            // Removes the key along with the state, so the map does not grow with scenes that have
            // disconnected.
            if (auto scene = sceneOf(n)) appStateCache_.erase({scene});
        });
        return;
    }
    appStateCache_[{application}] = stateOf(application->applicationState());
    observe(platform::UIApplicationDidBecomeActiveNotification, [this](const platform::Notification&) {
        updateWithAppState(GADOMIDAppState::Foregrounded, platform::UIApplication::sharedApplication());
    });
    for (const char* name : {platform::UIApplicationWillResignActiveNotification,
                             platform::UIApplicationDidEnterBackgroundNotification}) {
        observe(name, [this](const platform::Notification&) {
            updateWithAppState(GADOMIDAppState::Backgrounded, platform::UIApplication::sharedApplication());
        });
    }
}

void GADOMIDStateWatcher::observeDeviceVolume() {
    auto audioSession = platform::AVAudioSession::sharedInstance();
    // The change itself is ignored and the volume read afresh, so the sessions get the value that
    // deviceVolume() reports at that moment.
    volumeObservation_ = audioSession->observe("outputVolume", {}, [weakSelf = weak_from_this()](const platform::KeyValueChange&) {
        auto self = weakSelf.lock();
        if (!self) return;
        const double volume = GADOMIDAdSession::deviceVolume();
        const auto sessions = self->registry_->activeAdSessions();
        for (const auto& session : sessions) session->statePublisher()->publishDeviceVolume(volume);
    });
}

void GADOMIDStateWatcher::observePhoneLockState() {
    // Protected data being unavailable is taken as the device being locked. This first reading is
    // stored without telling the sessions.
    isLocked_ = !platform::UIApplication::sharedApplication()->isProtectedDataAvailable();
    observe(platform::UIApplicationProtectedDataWillBecomeUnavailable,
            [this](const platform::Notification&) { setLockState(true); });
    observe(platform::UIApplicationProtectedDataDidBecomeAvailable,
            [this](const platform::Notification&) { setLockState(false); });
}

void GADOMIDStateWatcher::setLockState(bool locked) {
    // There is no comparison with the old value, so setting the same state twice publishes it
    // twice.
    isLocked_ = locked;
    const auto sessions = registry_->activeAdSessions();
    for (const auto& session : sessions) session->statePublisher()->publishLockState(locked);
}

// Asks the scenes themselves rather than the recorded states. One active scene is enough: with one
// scene in the background and one active the answer is true.
bool GADOMIDStateWatcher::appIsActive() const {
    auto application = platform::UIApplication::sharedApplication();
    if (application->supportsMultipleScenes()) {
        for (const auto& scene : application->connectedScenes())
            if (stateOf(scene->activationState()) == GADOMIDAppState::Foregrounded) return true;
        return false;
    }
    return stateOf(application->applicationState()) == GADOMIDAppState::Foregrounded;
}

void GADOMIDStateWatcher::adSessionDidBecomeActive(const std::shared_ptr<GADOMIDAdSession>& session) {
    GADOMIDAppState state = stateOf(platform::UIApplication::sharedApplication()->applicationState());
    // The application's state serves only a session without a container; otherwise the container's
    // record wins, even where the two differ.
    if (auto container = session->windowContainer()) state = recordedState(container);
    session->statePublisher()->publishAppState(state);
}

GADOMIDAppState GADOMIDStateWatcher::recordedState(const std::shared_ptr<platform::Object>& container) const {
    auto found = appStateCache_.find({container});
    // A container without an entry counts as foregrounded.
    return found == appStateCache_.end() ? GADOMIDAppState::Foregrounded : found->second;
}

void GADOMIDStateWatcher::updateWithAppState(GADOMIDAppState state, const std::shared_ptr<platform::Object>& container) {
    if (recordedState(container) == state) return;
    // Recorded before anyone is told, so a nested call with the same state ends at the check
    // above.
    appStateCache_[{container}] = state;
    const auto& finder = GADOMIDPictureInPictureFinder::sharedInstance();
    const auto pipContainer = finder.pipWindowContainer();
    const auto pipSession = finder.getLastPipActiveAdSession();
    const auto sessions = registry_->activeAdSessions();
    for (const auto& session : sessions) {
        // The picture-in-picture session hears both its own scene and the one that shows it.
        if (pipContainer && pipContainer == container && session == pipSession)
            session->statePublisher()->publishAppState(state);
        if (session->windowContainer() == container) session->statePublisher()->publishAppState(state);
    }
    auto delegate = delegate_.lock();
    if (!delegate) return;
    // The delegate hears about the application as a whole, not this container. When one of two
    // active scenes is deactivated, the other still makes appIsActive() true and
    // appDidBecomeActive() is called.
    if (appIsActive()) {
        delegate->appDidBecomeActive();
    } else {
        delegate->appDidResignActive();
    }
}
