#pragma once
// The impression and loaded events of a session whose impression the library itself counts
// ("native" impression owner). One per session, made before it finishes.

#include <memory>

#include "ads/measure/omid/GADOMIDVASTProperties.h"
#include "platform/foundation/Error.h"

class GADOMIDAdSession;

class GADOMIDAdEvents {
public:
    // 1507 without a session; 1505 when the session already has one or is finished.
    static platform::Result<std::shared_ptr<GADOMIDAdEvents>> make(std::shared_ptr<GADOMIDAdSession> session);

    // Once per session; starts the session first when needed. 1503 for another owner, 1505 when
    // refused.
    bool impressionOccurred(platform::Error* error);
    // One loaded event per session, with or without VAST properties; does not start it.
    bool loaded(platform::Error* error);
    bool loaded(const GADOMIDVASTProperties& vastProperties, platform::Error* error);
    void startSessionIfNeeded();

    const std::shared_ptr<GADOMIDAdSession>& adSession() const { return adSession_; }

private:
    explicit GADOMIDAdEvents(std::shared_ptr<GADOMIDAdSession> session) : adSession_(std::move(session)) {}
    bool acceptLoaded(platform::Error* error);

    std::shared_ptr<GADOMIDAdSession> adSession_;
};
