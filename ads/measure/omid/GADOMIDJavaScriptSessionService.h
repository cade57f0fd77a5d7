#pragma once
// Lets a creative's own scripts start and finish measurement sessions: they post
// {"method": "startSession" | "finishSession", "data": {"adSessionId": …}} as JSON text to the
// "omidJsSessionService" handler of their web view. Every session of the service measures the
// same ad view and gets the obstructions the service was given. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ads/measure/omid/GADOMIDAdSession.h"
#include "ads/measure/omid/GADOMIDFriendlyObstructions.h"
#include "ads/measure/omid/GADOMIDPartner.h"
#include "platform/foundation/Error.h"
#include "platform/web/WKScriptMessageHandler.h"

namespace platform {
class UIView;
class WKWebView;
}  // namespace platform

inline constexpr const char* kGADOMIDJavaScriptSessionServiceHandlerName = "omidJsSessionService";

class GADOMIDJavaScriptSessionService : public platform::WKScriptMessageHandler,
                                        public std::enable_shared_from_this<GADOMIDJavaScriptSessionService> {
public:
    static constexpr double kTearDownDelay = 1.0;

    // Checks: library active (2), partner (1509), web view (1508). Registers the service as the
    // web view's handler, replacing any earlier one of that name.
    static platform::Result<std::shared_ptr<GADOMIDJavaScriptSessionService>> make(
        std::shared_ptr<GADOMIDPartner> partner, const std::shared_ptr<platform::WKWebView>& webView, bool isHTMLAdView);

    void userContentControllerDidReceiveScriptMessage(platform::WKUserContentController& controller,
                                                      const platform::WKScriptMessage& message) override;
    // The body of one message, as the page posted it (GADOMIDSessionServiceMessage).
    void handleMessageBody(const platform::Value& body);

    // Starts a session under the creative's identifier; a session already kept under it is
    // finished first, so that it does not stay active with nobody able to finish it.
    void startSession(const std::string& adSessionId);
    // Finishes and forgets the session kept under the identifier; others are ignored.
    void finishSession(const std::string& adSessionId);

    bool setAdView(const std::shared_ptr<platform::UIView>& adView, platform::Error* error);
    bool addFriendlyObstruction(const std::shared_ptr<platform::UIView>& view, GADOMIDFriendlyObstructionPurpose purpose,
                                const std::optional<std::string>& detailedReason, platform::Error* error);
    void removeFriendlyObstruction(const std::shared_ptr<platform::UIView>& view);
    void removeAllFriendlyObstructions();
    // Finishes every session (keeping them listed), then, a second later on the main queue,
    // leaves the web view's handlers and calls the completion with true.
    void tearDown(std::function<void(bool done, std::optional<platform::Error> error)> completion);

    std::shared_ptr<GADOMIDAdSessionConfiguration> createAdSessionConfiguration() const;
    std::shared_ptr<GADOMIDAdSessionContext> createAdSessionContext() const;

    bool isHTMLAdView() const { return isHTMLAdView_; }
    std::shared_ptr<platform::UIView> adView() const { return adView_.lock(); }
    const std::map<std::string, std::shared_ptr<GADOMIDAdSession>>& adSessions() const { return adSessions_; }
    const GADOMIDFriendlyObstructions& friendlyObstructions() const { return friendlyObstructions_; }
    const std::shared_ptr<GADOMIDPartner>& partner() const { return partner_; }
    std::shared_ptr<platform::WKWebView> webView() const { return webView_.lock(); }

private:
    GADOMIDJavaScriptSessionService() = default;

    bool isHTMLAdView_ = false;
    std::weak_ptr<platform::UIView> adView_;
    std::map<std::string, std::shared_ptr<GADOMIDAdSession>> adSessions_;
    GADOMIDFriendlyObstructions friendlyObstructions_;
    std::shared_ptr<GADOMIDPartner> partner_;
    std::weak_ptr<platform::WKWebView> webView_;
};
