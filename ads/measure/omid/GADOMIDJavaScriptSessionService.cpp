/*
 * Turns messages posted by a creative's scripts into native measurement sessions. The web view's
 * content controller calls the service, the message body is parsed, and the method named in it
 * leads to startSession or finishSession, which keep the sessions in a map under the creative's
 * identifier. The ad view and the obstructions are stored beside that map, so that a change
 * reaches the sessions already listed and is applied again to each session started later. make has
 * to register the service before a message can arrive, and tearDown undoes that registration after
 * a delay.
 */
#include "ads/measure/omid/GADOMIDJavaScriptSessionService.h"

#include "ads/measure/omid/GADOMIDError.h"
#include "ads/measure/omid/GADOMIDMethodInvoker.h"
#include "ads/measure/omid/GADOMIDSDK.h"
#include "ads/measure/omid/GADOMIDSessionServiceMessage.h"
#include "platform/web/WKScriptMessage.h"
#include "platform/web/WKUserContentController.h"
#include "platform/web/WKWebView.h"

platform::Result<std::shared_ptr<GADOMIDJavaScriptSessionService>> GADOMIDJavaScriptSessionService::make(
    std::shared_ptr<GADOMIDPartner> partner, const std::shared_ptr<platform::WKWebView>& webView, bool isHTMLAdView) {
    if (!GADOMIDSDK::sharedInstance()->isActive()) return GADOMIDError::make(GADOMIDErrorCode::NotActivated);
    if (!partner) return GADOMIDError::make(GADOMIDErrorCode::NilPartner);
    if (!webView) return GADOMIDError::make(GADOMIDErrorCode::NilWebView);
    std::shared_ptr<GADOMIDJavaScriptSessionService> service(new GADOMIDJavaScriptSessionService());
    service->partner_ = std::move(partner);
    // Held weakly, so the service does not prolong the web view's life; users of the field lock it
    // and must expect null.
    service->webView_ = webView;
    service->isHTMLAdView_ = isHTMLAdView;
    // For an HTML ad the web view itself is what gets measured. Otherwise adView_ stays empty
    // until setAdView is called, and sessions started before that get a null main view.
    if (isHTMLAdView) service->adView_ = webView;
    const auto& controller = webView->configuration().userContentController();
    // WebKit refuses a second handler under a name already in use, so the earlier one has to go
    // before the new one is added.
    controller->removeScriptMessageHandlerForName(kGADOMIDJavaScriptSessionServiceHandlerName);
    controller->addScriptMessageHandler(service, kGADOMIDJavaScriptSessionServiceHandlerName);
    return service;
}

void GADOMIDJavaScriptSessionService::userContentControllerDidReceiveScriptMessage(platform::WKUserContentController&,
                                                                                   const platform::WKScriptMessage& message) {
    handleMessageBody(message.body());
}

void GADOMIDJavaScriptSessionService::handleMessageBody(const platform::Value& body) {
    const auto message = GADOMIDSessionServiceMessage::parse(body);
    // A body that does not parse is dropped without an answer to the page.
    if (!message) return;
    switch (message->method) {
        case GADOMIDSessionServiceMessage::Method::StartSession: startSession(message->adSessionId); break;
        case GADOMIDSessionServiceMessage::Method::FinishSession: finishSession(message->adSessionId); break;
    }
}

// Both owners are JavaScript, so GADOMIDMediaEvents::make, which insists on a native media events
// owner, refuses these sessions. The result is unwrapped without a check, so the arguments must
// remain a combination that the configuration's make accepts.
std::shared_ptr<GADOMIDAdSessionConfiguration> GADOMIDJavaScriptSessionService::createAdSessionConfiguration() const {
    return GADOMIDAdSessionConfiguration::make(GADOMIDCreativeType::DefinedByJavaScript,
                                               GADOMIDImpressionType::DefinedByJavaScript, GADOMIDOwner::JavaScript,
                                               GADOMIDOwner::JavaScript, false)
        .value();
}

std::shared_ptr<GADOMIDAdSessionContext> GADOMIDJavaScriptSessionService::createAdSessionContext() const {
    auto made = isHTMLAdView_ ? GADOMIDAdSessionContext::makeHTML(partner_, webView_.lock(), std::nullopt, std::nullopt)
                              : GADOMIDAdSessionContext::makeJavaScript(partner_, webView_.lock(), std::nullopt, std::nullopt);
    // The reason for a failure is dropped here; the caller only sees null.
    return made ? made.value() : nullptr;
}

void GADOMIDJavaScriptSessionService::startSession(const std::string& adSessionId) {
    // Made before the map is touched: when no context can be had, a session already running under
    // this identifier is left as it is.
    auto context = createAdSessionContext();
    // Without a web view (or an active library) nothing could hear the session.
    if (!context) return;
    auto replaced = adSessions_.find(adSessionId);
    if (replaced != adSessions_.end()) replaced->second->finish();
    auto session = GADOMIDAdSession::makeWithID(adSessionId, createAdSessionConfiguration(), std::move(context));
    adSessions_[adSessionId] = session;
    // View and obstructions are handed over before start, so the session has them from its first
    // moment instead of beginning with an incomplete picture.
    session->setMainAdView(adView_.lock());
    for (const auto& obstruction : friendlyObstructions_.obstructions()) {
        session->addFriendlyObstruction(obstruction->obstructionView(), obstruction->purpose(),
                                        obstruction->detailedReason(), nullptr);
    }
    session->start();
}

void GADOMIDJavaScriptSessionService::finishSession(const std::string& adSessionId) {
    auto found = adSessions_.find(adSessionId);
    if (found == adSessions_.end()) return;
    // This copy keeps the session alive once its map entry is erased. Erasing first means that
    // whatever finish sets off no longer finds the session listed.
    auto session = found->second;
    adSessions_.erase(found);
    session->finish();
}

bool GADOMIDJavaScriptSessionService::setAdView(const std::shared_ptr<platform::UIView>& adView, platform::Error*) {
    // Compares with the view still alive, so passing null counts as no change when no view was set
    // or the earlier one is gone. The method reports success on both paths and leaves the error
    // untouched.
    if (adView_.lock() == adView) return true;
    for (const auto& [identifier, session] : adSessions_) session->setMainAdView(adView);
    adView_ = adView;
    return true;
}

bool GADOMIDJavaScriptSessionService::addFriendlyObstruction(const std::shared_ptr<platform::UIView>& view,
                                                             GADOMIDFriendlyObstructionPurpose purpose,
                                                             const std::optional<std::string>& detailedReason,
                                                             platform::Error* error) {
    // The running sessions get a null error pointer and their answers are not looked at; the
    // caller's result and error come from the service's own list alone.
    for (const auto& [identifier, session] : adSessions_) session->addFriendlyObstruction(view, purpose, detailedReason, nullptr);
    return friendlyObstructions_.add(view, purpose, detailedReason, error);
}

void GADOMIDJavaScriptSessionService::removeFriendlyObstruction(const std::shared_ptr<platform::UIView>& view) {
    for (const auto& [identifier, session] : adSessions_) session->removeFriendlyObstruction(view);
    friendlyObstructions_.remove(view.get());
}

void GADOMIDJavaScriptSessionService::removeAllFriendlyObstructions() {
    for (const auto& [identifier, session] : adSessions_) session->removeAllFriendlyObstructions();
    friendlyObstructions_.removeAll();
}

void GADOMIDJavaScriptSessionService::tearDown(std::function<void(bool, std::optional<platform::Error>)> completion) {
    for (const auto& [identifier, session] : adSessions_) session->finish();
    // The block captures the web view weakly and does not capture the service, so the handler is
    // removed even if the service is released during the delay.
    GADOMIDMethodInvoker::performOnQueue(
        platform::DispatchQueue::main(), kTearDownDelay,
        [weakWebView = webView_, completion = std::move(completion)] {
            if (auto webView = weakWebView.lock())
                webView->configuration().userContentController()->removeScriptMessageHandlerForName(
                    kGADOMIDJavaScriptSessionServiceHandlerName);
            // Reached whether or not the web view still exists, so a caller waiting for the end of
            // the teardown is told in both cases.
            if (completion) completion(true, std::nullopt);
        });
}
