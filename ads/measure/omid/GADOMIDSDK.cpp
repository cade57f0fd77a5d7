/*
 * Wires the session registry, state watcher, tree walker and activity monitor together in one
 * process-wide object. activate subscribes it to the registry; from then on the registry becoming
 * active starts the watcher, and the watcher's reports on the application start or pause the walk.
 * When the registry resigns, both watcher and walk stop.
 */
#include "ads/measure/omid/GADOMIDSDK.h"

#include "ads/measure/omid/GADOMIDActivityMonitor.h"
#include "ads/measure/omid/GADOMIDAdSessionRegistry.h"
#include "ads/measure/omid/GADOMIDStatePublisher.h"
#include "ads/measure/omid/GADOMIDTreeWalker.h"
#include "platform/foundation/Bundle.h"

const std::shared_ptr<GADOMIDSDK>& GADOMIDSDK::sharedInstance() {
    // The pointer is not deleted, so the object outlives static destruction at exit.
    static const auto* instance = new std::shared_ptr<GADOMIDSDK>(new GADOMIDSDK());
    return *instance;
}

GADOMIDSDK::GADOMIDSDK()
    : adSessionRegistry_(std::make_shared<GADOMIDAdSessionRegistry>()),
      stateWatcher_(std::make_shared<GADOMIDStateWatcher>(adSessionRegistry_)),
      treeWalker_(std::make_shared<GADOMIDTreeWalker>(
          adSessionRegistry_, std::make_shared<GADOMIDStatePublisher>(
                                  adSessionRegistry_, platform::DispatchQueue::makeSerial(kGADOMIDStatePublisherQueueLabel)))),
      clock_(std::make_shared<GADOMIDClock>()) {
    // clock_ is declared after activityMonitor_ and so is initialised later; the monitor needs it
    // and is therefore made in the body.
    activityMonitor_ = std::make_shared<GADOMIDActivityMonitor>(adSessionRegistry_, clock_);
}

std::string GADOMIDSDK::versionString() { return std::string(kGADOMIDLibraryVersion) + "-" + kGADOMIDBuildTag; }

bool GADOMIDSDK::activate() {
    std::call_once(activation_, [this] {
        // shared_from_this needs an owning shared_ptr, which does not exist yet in the
        // constructor, so the subscription is made here.
        adSessionRegistry_->addStateObserver(shared_from_this());
        activityMonitor_->start();
    });
    active_ = true;
    return true;
}

platform::Value GADOMIDSDK::appInfo() const {
    return platform::Value::dictionary(
        {{"appId", platform::Bundle::main()->bundleIdentifier()}, {"libraryVersion", versionString()}});
}

void GADOMIDSDK::updateLastActivity() { activityMonitor_->updateActivity(); }

void GADOMIDSDK::adSessionRegistryDidBecomeActive() {
    stateWatcher_->setDelegate(weak_from_this());
    stateWatcher_->start();
    // With the application inactive, the walk waits for appDidBecomeActive.
    if (stateWatcher_->appIsActive()) treeWalker_->start();
}

void GADOMIDSDK::adSessionRegistryDidResignActive() {
    stateWatcher_->setDelegate({});
    stateWatcher_->stop();
    treeWalker_->stop();
}

void GADOMIDSDK::adSessionDidBecomeActive(const std::shared_ptr<GADOMIDAdSession>& session) {
    stateWatcher_->adSessionDidBecomeActive(session);
}

void GADOMIDSDK::appDidBecomeActive() {
    treeWalker_->start();
    activityMonitor_->updateActivity();
}

void GADOMIDSDK::appDidResignActive() { treeWalker_->pause(); }
