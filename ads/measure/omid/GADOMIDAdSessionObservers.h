#pragma once
// What a session tells its registry, and what the registry tells its observers (the library).
// Both are only ever called on the main thread.

#include <memory>

class GADOMIDAdSession;

namespace platform {
class UIView;
}

class GADOMIDAdSessionDelegate {
public:
    virtual ~GADOMIDAdSessionDelegate() = default;
    virtual void adSessionDidStart(const std::shared_ptr<GADOMIDAdSession>& session) = 0;
    virtual void adSessionDidFinish(const std::shared_ptr<GADOMIDAdSession>& session) = 0;
    virtual void adSessionDidRegisterAdView(const std::shared_ptr<GADOMIDAdSession>& session,
                                            const std::shared_ptr<platform::UIView>& adView) = 0;
};

class GADOMIDAdSessionRegistryStateObserver {
public:
    virtual ~GADOMIDAdSessionRegistryStateObserver() = default;
    virtual void adSessionRegistryDidBecomeActive() = 0;
    virtual void adSessionRegistryDidResignActive() = 0;
    virtual void adSessionDidBecomeActive(const std::shared_ptr<GADOMIDAdSession>& session) = 0;
};
