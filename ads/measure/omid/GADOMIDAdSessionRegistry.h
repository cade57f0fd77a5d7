#pragma once
// Every session the library knows (held weakly, in order of registration) and the started,
// unfinished ones (held strongly, in order of start). The registry is active while one session
// is started and unfinished; its observers hear when that changes. Main thread only.

#include <memory>
#include <vector>

#include "ads/measure/omid/GADOMIDAdSessionObservers.h"

class GADOMIDAdSessionRegistry : public GADOMIDAdSessionDelegate,
                                 public std::enable_shared_from_this<GADOMIDAdSessionRegistry> {
public:
    // The registered sessions that still exist (entries of others are dropped on the way).
    std::vector<std::shared_ptr<GADOMIDAdSession>> adSessions();
    const std::vector<std::shared_ptr<GADOMIDAdSession>>& activeAdSessions() const { return activeAdSessions_; }
    const std::vector<std::shared_ptr<GADOMIDAdSessionRegistryStateObserver>>& observers() const { return observers_; }
    bool isActive() const { return !activeAdSessions_.empty(); }

    // Appends the session and becomes its delegate.
    void addAdSession(const std::shared_ptr<GADOMIDAdSession>& session);
    void removeAdSession(const std::shared_ptr<GADOMIDAdSession>& session);
    void addStateObserver(std::shared_ptr<GADOMIDAdSessionRegistryStateObserver> observer);

    void adSessionDidStart(const std::shared_ptr<GADOMIDAdSession>& session) override;
    void adSessionDidFinish(const std::shared_ptr<GADOMIDAdSession>& session) override;
    // The newest registration of a view wins: an older session measuring it lets it go.
    void adSessionDidRegisterAdView(const std::shared_ptr<GADOMIDAdSession>& session,
                                    const std::shared_ptr<platform::UIView>& adView) override;

private:
    std::vector<std::weak_ptr<GADOMIDAdSession>> adSessions_;
    std::vector<std::shared_ptr<GADOMIDAdSession>> activeAdSessions_;
    std::vector<std::shared_ptr<GADOMIDAdSessionRegistryStateObserver>> observers_;
};
