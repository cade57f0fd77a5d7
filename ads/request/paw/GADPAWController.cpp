/*
 * Answers messages that pages in registered web views post to the SDK. Registration attaches one
 * shared message handler, under each of the script message names, to a content controller not seen
 * before. The handler picks a branch by message name, checks the body and passes the work to a
 * helper: query requests go to the signal collector and may be answered much later, view and click
 * requests are written by the touch signals object, and touch reports only feed that object.
 * Replies hold the web view weakly, so a request never keeps a closed page alive.
 */
#include "ads/request/paw/GADPAWController.h"

#include <algorithm>
#include <cmath>

#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADSaturatingInteger.h"
#include "ads/request/paw/GADPAWAppLevelSignalsController.h"
#include "ads/request/paw/GADPAWScripts.h"
#include "ads/request/paw/GADPAWSignalCollector.h"
#include "ads/request/signals/GADTouchSignals.h"
#include "platform/core/DispatchQueue.h"
#include "platform/web/WKScriptMessage.h"
#include "platform/web/WKUserContentController.h"
#include "platform/web/WKWebView.h"
#include "platform/web/WKWebViewConfiguration.h"

namespace {

// Replies go to the frame that asked, without waiting for the script's result.
void reply(const std::weak_ptr<platform::WKWebView>& weakWebView, const platform::WKFrameInfo& frame,
           const std::string& script) {
    // A web view that has gone away by now simply gets no reply. The client world hides the
    // script's variables from the page, yet both share one window, so the page's message listeners
    // still receive the post.
    if (auto webView = weakWebView.lock()) {
        webView->evaluateJavaScript(script, &frame, platform::WKContentWorld::defaultClientWorld(), nullptr);
    }
}

void replyError(const std::weak_ptr<platform::WKWebView>& webView, const platform::WKFrameInfo& frame,
                const std::string& identifier, const std::string& error) {
    // The 0 becomes sdk_ttl_ms in the reply; only answers to query requests carry a time to live
    // taken from the settings.
    reply(webView, frame, GADPAWErrorMessageScript(identifier, error, 0));
}

// The "paw_id" of a dictionary body, replying the error when the body or the id is malformed.
std::optional<std::string> requestIdentifier(const platform::WKScriptMessage& message,
                                             const std::weak_ptr<platform::WKWebView>& webView) {
    if (!message.body().isDictionary()) {
        // No identifier could be read at this point, so the error goes out with an empty paw_id
        // and the page can't match it to one request.
        replyError(webView, message.frameInfo(), "", "Invalid message body format. Requires dictionary.");
        return std::nullopt;
    }
    const platform::Value* identifier = message.body().find("paw_id");
    // The order matters: the pointer is tested before the type, and the type before the text is
    // dereferenced. An empty text is refused like a missing one.
    if (!identifier || !identifier->isString() || identifier->asString()->empty()) {
        replyError(webView, message.frameInfo(), "", "Invalid paw_id format.");
        return std::nullopt;
    }
    return *identifier->asString();
}

// Both ends of the interval come from the time since boot, so a change of the wall clock doesn't
// distort the latency.
void postLatency(const char* name, int64_t start) {
    platform::Value::Dictionary info{{"latency", platform::Value(GADElapsedMilliseconds(start, GADMillisecondsSinceBoot()))}};
    GADNotificationCenter::sharedInstance()->postNotificationName(name, GADEventContext::rootContext(), &info);
}

void handleGetQueryInfo(const std::weak_ptr<platform::WKWebView>& webView, const platform::WKFrameInfo& frame,
                        const std::string& identifier) {
    const double seconds = GADSettings::sharedInstance()->doubleForKey("paw:signal_cache_ttl:success");
    // The fraction is cut before the conversion to milliseconds, so the page is told whole
    // seconds: a setting of 2.9 becomes 2 and then 2000.
    const int64_t timeToLiveMs = GADSaturatingInteger(std::trunc(seconds) * 1000);
    GADPAWSignalCollector::sharedInstance()->collectPAWSignalsWithCompletionHandler(
        [webView, frame, identifier, timeToLiveMs](std::optional<GADGeneratedSignal> signal,
                                                   std::optional<platform::Error> error) {
            // The collector may complete on any queue when its cache is off, so the reply is
            // brought to the main thread before the web view is touched. Frame and identifier are
            // captured by value because the message that brought them is long finished by then.
            GADRunOnMainThread([webView, frame, identifier, timeToLiveMs, signal, error] {
                if (error) {
                    reply(webView, frame, GADPAWErrorMessageScript(identifier, error->localizedDescription(), timeToLiveMs));
                } else {
                    // A result with neither signal nor error is still answered, with an empty
                    // signal text, so the page isn't left waiting.
                    reply(webView, frame,
                          GADPAWSignalMessageScript(identifier, signal ? signal->signalString() : "", timeToLiveMs));
                }
            });
        });
}

void handleGetViewInfo(const std::weak_ptr<platform::WKWebView>& webView, const platform::WKFrameInfo& frame,
                       const std::string& identifier) {
    const int64_t start = GADMillisecondsSinceBoot();
    std::string signals;
    // The job was queued, so the web view may have closed since and lock() may give null here; in
    // that case the reply below is dropped as well.
    const bool written = GADTouchSignals::sharedInstance().writeViewValue(signals, webView.lock());
    // Posted before the outcome is looked at, so failed attempts are measured too and the time for
    // sending the reply is left out.
    postLatency(kGADPAWViewSignalsDidNotification, start);
    if (written) {
        reply(webView, frame, GADPAWSignalMessageScript(identifier, signals, 0));
    } else {
        replyError(webView, frame, identifier, "Failed to generate view signals.");
    }
}

// Follows the same steps as handleGetViewInfo, with the page's click string as extra input and its
// own notification name for the latency.
void handleGetClickInfo(const std::weak_ptr<platform::WKWebView>& webView, const platform::WKFrameInfo& frame,
                        const std::string& identifier, const std::string& clickString) {
    const int64_t start = GADMillisecondsSinceBoot();
    std::string signals;
    const bool written = GADTouchSignals::sharedInstance().writeClickValue(signals, clickString, webView.lock());
    postLatency(kGADPAWClickSignalsDidNotification, start);
    if (written) {
        reply(webView, frame, GADPAWSignalMessageScript(identifier, signals, 0));
    } else {
        replyError(webView, frame, identifier, "Failed to generate click signals.");
    }
}

void handleReportTouchEvent(const platform::Value& touch) {
    const platform::Value* x = touch.find("x");
    const platform::Value* y = touch.find("y");
    const platform::Value* duration = touch.find("duration_ms");
    // All three numbers are required; one missing or non-numeric field discards the whole touch.
    // The page gets no answer, as a touch report carries no identifier to reply to, so the log
    // entry is the only trace.
    if (!x || !y || !duration || !x->isNumber() || !y->isNumber() || !duration->isNumber()) {
        // Accepts null because the log line is also written for absent fields; a report without
        // duration_ms shows "(null)" in the third place.
        auto describe = [](const platform::Value* value) { return value ? value->description() : std::string("(null)"); };
        GADLogErrorEventWithFormat(nullptr, "Invalid touch info %@ %@ %@", describe(x), describe(y), describe(duration));
        return;
    }
    // Halves round away from zero: x = 10.5 is recorded as 11, x = -10.5 as -11, and a duration of
    // 16.5 as 17.
    GADTouchSignals::sharedInstance().recordReportedTouch(
        platform::CGPoint{std::round(x->doubleValue()), std::round(y->doubleValue())},
        static_cast<int64_t>(std::llround(duration->doubleValue())));
}

}  // namespace

// Requests for view and click signals and touch reports are queued on the main queue, which runs
// jobs in order, so a touch reported before a click request is recorded before the click signals
// are written. Whatever the queued jobs need is copied out of the message first. An unknown name
// is ignored.
void GADPAWScriptMessageHandler::userContentControllerDidReceiveScriptMessage(platform::WKUserContentController&,
                                                                              const platform::WKScriptMessage& message) {
    const std::shared_ptr<platform::WKWebView> webView = message.webView();
    if (!webView) return;
    const std::weak_ptr<platform::WKWebView> weakWebView = webView;
    const std::string& name = message.name();
    const platform::WKFrameInfo frame = message.frameInfo();
    if (name == "getRuzQueryInfo") {
        // Here the body itself is the identifier, not a dictionary with a paw_id. A body of
        // another type is dropped without a reply.
        if (message.body().isString()) handleGetQueryInfo(weakWebView, frame, *message.body().asString());
    } else if (name == "getRuzClickSignals") {
        // Read before the click string is checked, so that an error about the click string can
        // already name the request it belongs to.
        std::optional<std::string> identifier = requestIdentifier(message, weakWebView);
        if (!identifier) return;
        const platform::Value* clickString = message.body().find("click_string");
        if (!clickString || !clickString->isString() || clickString->asString()->empty()) {
            replyError(weakWebView, frame, *identifier, "Invalid click_string format.");
            return;
        }
        platform::DispatchQueue::main()->async([weakWebView, frame, identifier = *identifier, click = *clickString->asString()] {
            handleGetClickInfo(weakWebView, frame, identifier, click);
        });
    } else if (name == "reportRuzTouchEvent") {
        if (!message.body().isDictionary()) return;
        platform::DispatchQueue::main()->async([touch = message.body()] { handleReportTouchEvent(touch); });
    } else if (name == "getRuzViewSignals") {
        std::optional<std::string> identifier = requestIdentifier(message, weakWebView);
        if (!identifier) return;
        platform::DispatchQueue::main()->async(
            [weakWebView, frame, identifier = *identifier] { handleGetViewInfo(weakWebView, frame, identifier); });
    }
}

GADPAWController& GADPAWController::sharedInstance() {
    static auto* instance = new GADPAWController();
    return *instance;
}

// One handler object can serve every content controller because it keeps no state: the web view
// and frame are taken from each message.
GADPAWController::GADPAWController() : scriptMessageHandler_(std::make_shared<GADPAWScriptMessageHandler>()) {}

void GADPAWController::registerWebView(const std::shared_ptr<platform::WKWebView>& webView) {
    const std::shared_ptr<GADSettings>& settings = GADSettings::sharedInstance();
    // Comes before the null and duplicate checks, so with the setting on each call reaches the
    // application object, even one that registers nothing new.
    if (settings->boolForKey("paw:early_init:enabled")) GADApplication::sharedInstance()->runPublisherInitiatedEarlyActivities();
    if (!webView) return;
    const auto& controller = webView->configuration().userContentController();
    if (!controller) return;
    // Expired entries go first, which keeps the list to the content controllers still alive and
    // the search below short.
    std::erase_if(registeredControllers_, [](const auto& weak) { return weak.expired(); });
    const bool registered = std::any_of(registeredControllers_.begin(), registeredControllers_.end(),
                                        [&](const auto& weak) { return weak.lock() == controller; });
    if (registered) return;
    registeredControllers_.push_back(controller);
    for (const char* name : kGADPAWScriptMessageNames) controller->addScriptMessageHandler(scriptMessageHandler_, name);
    // Reached only on the first registration of a content controller, so the setting is read once
    // for each; turning it on later affects only controllers registered after that.
    if (settings->boolForKey("paw:app_level_signals_enabled")) {
        GADPAWAppLevelSignalsController::sharedInstance()->registerWebView(webView);
    }
}
