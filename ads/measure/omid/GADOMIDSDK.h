#pragma once
// The measurement library: its version, its one-way activation, the session registry, and what
// runs while sessions run (the state watcher, the view-tree walk, the activity monitor).
// Activation and the singleton are thread-safe; the rest is main-thread work.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "ads/measure/omid/GADOMIDAdSessionObservers.h"
#include "ads/measure/omid/GADOMIDClock.h"
#include "ads/measure/omid/GADOMIDStateWatcher.h"
#include "platform/foundation/Value.h"

class GADOMIDActivityMonitor;
class GADOMIDAdSessionRegistry;
class GADOMIDTreeWalker;

inline constexpr const char* kGADOMIDLibraryVersion = "1.5.2";
inline constexpr const char* kGADOMIDBuildTag = "zivire_20241009";

class GADOMIDSDK : public GADOMIDAdSessionRegistryStateObserver,
                   public GADOMIDStateWatcherDelegate,
                   public std::enable_shared_from_this<GADOMIDSDK> {
public:
    static const std::shared_ptr<GADOMIDSDK>& sharedInstance();
    // "1.5.2-zivire_20241009".
    static std::string versionString();

    // Always true; there is no deactivation. The first call starts observing the registry and
    // the activity monitor.
    bool activate();
    bool isActive() const { return active_.load(); }
    // {"appId": the main bundle's identifier, "libraryVersion"}.
    platform::Value appInfo() const;
    void updateLastActivity();

    const std::shared_ptr<GADOMIDAdSessionRegistry>& adSessionRegistry() const { return adSessionRegistry_; }
    const std::shared_ptr<GADOMIDStateWatcher>& stateWatcher() const { return stateWatcher_; }
    const std::shared_ptr<GADOMIDTreeWalker>& treeWalker() const { return treeWalker_; }
    const std::shared_ptr<GADOMIDActivityMonitor>& activityMonitor() const { return activityMonitor_; }
    const std::shared_ptr<GADOMIDClockProtocol>& clock() const { return clock_; }

    void adSessionRegistryDidBecomeActive() override;
    void adSessionRegistryDidResignActive() override;
    void adSessionDidBecomeActive(const std::shared_ptr<GADOMIDAdSession>& session) override;
    void appDidBecomeActive() override;
    void appDidResignActive() override;

private:
    GADOMIDSDK();

    std::atomic<bool> active_ = false;
    std::once_flag activation_;
    std::shared_ptr<GADOMIDAdSessionRegistry> adSessionRegistry_;
    std::shared_ptr<GADOMIDStateWatcher> stateWatcher_;
    std::shared_ptr<GADOMIDTreeWalker> treeWalker_;
    std::shared_ptr<GADOMIDActivityMonitor> activityMonitor_;
    std::shared_ptr<GADOMIDClockProtocol> clock_;
};
