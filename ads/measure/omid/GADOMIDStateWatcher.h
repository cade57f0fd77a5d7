#pragma once
// Follows application and scene activation, device lock and output volume while sessions run,
// and pushes each change to the started sessions. It tells its delegate (the library) whenever
// a container's state changes, which starts and pauses the walk. Main thread only.

#include <map>
#include <memory>
#include <vector>

#include "ads/measure/omid/GADOMIDAdSessionStatePublisher.h"
#include "ads/measure/omid/GADOMIDObjectKey.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"

class GADOMIDAdSession;
class GADOMIDAdSessionRegistry;

class GADOMIDStateWatcherDelegate {
public:
    virtual ~GADOMIDStateWatcherDelegate() = default;
    virtual void appDidBecomeActive() = 0;
    virtual void appDidResignActive() = 0;
};

class GADOMIDStateWatcher : public std::enable_shared_from_this<GADOMIDStateWatcher> {
public:
    explicit GADOMIDStateWatcher(std::shared_ptr<GADOMIDAdSessionRegistry> registry);

    void start();
    void stop();
    // Whether any scene (multi-scene applications) or the application is active.
    bool appIsActive() const;
    // Tells a newly started session the state of its container.
    void adSessionDidBecomeActive(const std::shared_ptr<GADOMIDAdSession>& session);
    void setLockState(bool locked);
    bool isLocked() const { return isLocked_; }

    void setDelegate(std::weak_ptr<GADOMIDStateWatcherDelegate> delegate) { delegate_ = std::move(delegate); }

    // A container's change: recorded, sent to its sessions, and the delegate told. A container
    // not seen before counts as foregrounded, so its activation is no change.
    void updateWithAppState(GADOMIDAppState state, const std::shared_ptr<platform::Object>& container);

private:
    using ContainerKey = GADOMIDObjectKey<platform::Object>;
    void observeAppStateNotifications();
    void observeDeviceVolume();
    void observePhoneLockState();
    GADOMIDAppState recordedState(const std::shared_ptr<platform::Object>& container) const;
    void observe(const char* name, std::function<void(const platform::Notification&)> handler);

    bool isLocked_ = false;
    std::weak_ptr<GADOMIDStateWatcherDelegate> delegate_;
    std::shared_ptr<GADOMIDAdSessionRegistry> registry_;
    std::map<ContainerKey, GADOMIDAppState> appStateCache_;
    std::vector<platform::NotificationCenter::ObserverToken> observers_;
    platform::KeyValueObservation volumeObservation_;
};
