/*
 * Turns a session's own events into list changes and observer calls. addAdSession makes the
 * registry the session's delegate, so start, finish and view registration come back here. A start
 * adds the session to the active list, and a finish drops it from both lists.
 */
#include "ads/measure/omid/GADOMIDAdSessionRegistry.h"

#include <algorithm>

#include "ads/measure/omid/GADOMIDAdSession.h"

std::vector<std::shared_ptr<GADOMIDAdSession>> GADOMIDAdSessionRegistry::adSessions() {
    std::erase_if(adSessions_, [](const std::weak_ptr<GADOMIDAdSession>& entry) { return entry.expired(); });
    std::vector<std::shared_ptr<GADOMIDAdSession>> sessions;
    for (const auto& entry : adSessions_)
        if (auto session = entry.lock()) sessions.push_back(std::move(session));
    return sessions;
}

void GADOMIDAdSessionRegistry::addAdSession(const std::shared_ptr<GADOMIDAdSession>& session) {
    if (!session) return;
    adSessions_.push_back(session);
    // The registry must itself be owned by a shared_ptr: otherwise weak_from_this is empty and the
    // session gets no delegate.
    session->setDelegate(weak_from_this());
}

void GADOMIDAdSessionRegistry::removeAdSession(const std::shared_ptr<GADOMIDAdSession>& session) {
    std::erase(activeAdSessions_, session);
    auto entry = std::find_if(adSessions_.begin(), adSessions_.end(),
                              [&](const std::weak_ptr<GADOMIDAdSession>& e) { return e.lock() == session; });
    if (entry != adSessions_.end()) adSessions_.erase(entry);
}

void GADOMIDAdSessionRegistry::addStateObserver(std::shared_ptr<GADOMIDAdSessionRegistryStateObserver> observer) {
    observers_.push_back(std::move(observer));
}

void GADOMIDAdSessionRegistry::adSessionDidStart(const std::shared_ptr<GADOMIDAdSession>& session) {
    const bool wasActive = isActive();
    activeAdSessions_.push_back(session);
    // Iterating a copy lets an observer call addStateObserver from its callback without
    // invalidating the loop; the newcomer first hears the next event.
    const auto observers = observers_;
    if (!wasActive)
        for (const auto& observer : observers) observer->adSessionRegistryDidBecomeActive();
    for (const auto& observer : observers) observer->adSessionDidBecomeActive(session);
}

void GADOMIDAdSessionRegistry::adSessionDidFinish(const std::shared_ptr<GADOMIDAdSession>& session) {
    const bool wasActive = isActive();
    removeAdSession(session);
    // With two sessions started, the first finish leaves one active and stays silent, and the
    // second reports the change. Finishing a session while none is active reports nothing.
    if (wasActive && !isActive()) {
        const auto observers = observers_;
        for (const auto& observer : observers) observer->adSessionRegistryDidResignActive();
    }
}

void GADOMIDAdSessionRegistry::adSessionDidRegisterAdView(const std::shared_ptr<GADOMIDAdSession>& session,
                                                          const std::shared_ptr<platform::UIView>& adView) {
    // adSessions() returns strong pointers, so no session can vanish during the loop.
    for (const auto& other : adSessions()) {
        if (other == session || other->mainAdView() != adView) continue;
        other->setMainAdView(nullptr);
        break;
    }
}
