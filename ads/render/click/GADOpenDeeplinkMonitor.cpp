/*
 * Listens for three click actions posted by one message source and turns each into an attempt to
 * leave for another application. All three build their click parameters the same way, but they
 * differ in when the click is recorded: after a successful open for a deep link, before the open
 * for deeplink+, and after the handover to a delegate for a universal link. Deep links and
 * universal links report their outcome to the creative through answer(), matched by "event_id";
 * deeplink+ sends no answer.
 */
#include "ads/render/click/GADOpenDeeplinkMonitor.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADPinger.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/render/actions/GADActionNames.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/click/GADOpenActionMonitor.h"
#include "ads/render/click/GADURLOpener.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/sheets/NSUserActivity.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

using platform::URL;
using platform::Value;

// A value of another type counts as missing, so a numeric "event_id" is refused just like an
// absent one.
std::optional<std::string> stringParameter(const Value::Dictionary& parameters, const char* key) {
    auto it = parameters.find(key);
    if (it == parameters.end() || !it->second.isString()) return std::nullopt;
    return *it->second.asString();
}

// The creative's "u" and "event_id", and "u" made into a URL.
struct LinkRequest {
    // Kept beside the parsed URL so that logs and answers can quote what the creative sent even
    // when it does not parse.
    std::optional<std::string> text;
    std::optional<std::string> eventID;
    std::optional<URL> url;
};

LinkRequest linkRequest(const Value::Dictionary& parameters) {
    LinkRequest request{stringParameter(parameters, "u"), stringParameter(parameters, "event_id"), std::nullopt};
    if (request.text) request.url = GADURLWithString(request.text);
    return request;
}

// Tolerates an ad that has already been released; the error is then logged with a null context.
std::shared_ptr<GADEventContext> contextOf(const std::shared_ptr<GADAdContent>& ad) {
    return ad ? ad->context() : nullptr;
}

}  // namespace

// The caller must keep the returned monitor alive. The handlers capture it weakly because the
// monitor owns observers_, and a strong capture would form a cycle that never frees it.
std::shared_ptr<GADOpenDeeplinkMonitor> GADOpenDeeplinkMonitor::make(
    const std::shared_ptr<GADAdContent>& ad, const std::shared_ptr<platform::UIView>& view,
    const std::shared_ptr<platform::Object>& messageSource, const std::shared_ptr<GADJavascriptEvaluating>& evaluator,
    std::shared_ptr<GADClickProtection> clickProtection, bool shouldCallNativeClickDelegate) {
    auto monitor = std::shared_ptr<GADOpenDeeplinkMonitor>(new GADOpenDeeplinkMonitor());
    monitor->ad_ = ad;
    monitor->view_ = view;
    monitor->messageSource_ = messageSource;
    monitor->evaluator_ = evaluator;
    monitor->clickProtection_ = std::move(clickProtection);
    monitor->shouldCallNativeClickDelegate_ = shouldCallNativeClickDelegate;
    std::weak_ptr<GADOpenDeeplinkMonitor> weakSelf = monitor;
    // Passing messageSource limits each handler to notifications posted by that object, so several
    // ads can have monitors without answering each other's clicks. The main queue keeps the
    // handlers on the main thread.
    auto on = [&](const std::string& name, void (GADOpenDeeplinkMonitor::*handler)(const GADNotification&)) {
        monitor->observers_.addObserverForName(name, messageSource, platform::OperationQueue::mainQueue(),
                                               [weakSelf, handler](const GADNotification& n) {
                                                   if (auto self = weakSelf.lock()) ((*self).*handler)(n);
                                               });
    };
    on(std::string(kGADActionReceivedPrefix) + "open.deep_link", &GADOpenDeeplinkMonitor::handleOpenDeeplinkAction);
    on(std::string(kGADActionURLReceivedPrefix) + "deeplink+", &GADOpenDeeplinkMonitor::handleDeeplinkPlusAction);
    on(std::string(kGADActionReceivedPrefix) + "open.in_app_universal_link",
       &GADOpenDeeplinkMonitor::handleOpenInAppUniversalLinkAction);
    return monitor;
}

Value::Dictionary GADOpenDeeplinkMonitor::actionParametersWithNotification(const GADNotification& notification) const {
    return GADClickActionParameters(notification, shouldCallNativeClickDelegate_);
}

// The answer is dropped without a trace when the evaluator is already gone.
void GADOpenDeeplinkMonitor::answer(const char* function, const Value::Dictionary& parameters) const {
    if (auto evaluator = evaluator_.lock()) evaluator->asyncEvaluateFunction(function, parameters);
}

// Checks run from cheapest to final: valid input, the auto-click gate, the scheme, then the system
// open. Every exit replies, so the creative gets an outcome for refusals as well as for opens.
void GADOpenDeeplinkMonitor::handleOpenDeeplinkAction(const GADNotification& notification) {
    Value::Dictionary parameters = actionParametersWithNotification(notification);
    const LinkRequest link = linkRequest(parameters);
    const auto& text = link.text;
    const auto& eventID = link.eventID;
    const auto& url = link.url;
    auto ad = ad_.lock();
    // Holds copies and a weak monitor because it may run after this handler has returned. The "u"
    // text itself is the key of the result: "u" = "shop:item" with "event_id" = "7" answers
    // {"shop:item": true, "event_id": "7"} on success, and "invalid_url" replaces a missing "u".
    auto reply = [weakSelf = weak_from_this(), name = text.value_or("invalid_url"),
                  eventID = eventID.value_or("")](bool outcome) {
        if (auto self = weakSelf.lock()) self->answer("openDeepLink", {{name, outcome}, {"event_id", eventID}});
    };
    if (!url || !eventID) {
        GADLogErrorEventWithFormat(contextOf(ad),
                                   "Cannot open deeplink. Invalid URL or event ID provided in parameters: URL: %@, EventID: %@",
                                   text.value_or("(null)"), eventID.value_or("(null)"));
        reply(false);
        return;
    }
    // The gate judges the URLs carried by the notification's user info, not the "u" the creative
    // wants opened.
    if (!GADClickProtectionAllowsAction(clickProtection_, GADURLForKey(notification.userInfo, kGADActionURLKey),
                                        GADURLForKey(notification.userInfo, kGADActionSourceURLKey))) {
        reply(false);
        return;
    }
    // Refused here, before the opener announces that the application is about to leave.
    if (GADURLHasScheme(*url, "about") || GADURLHasScheme(*url, "file")) {
        reply(false);
        return;
    }
    // Weak, so a pending open does not prolong the ad's life. The click is recorded from the
    // captured values, even if the monitor has gone by then; only the reply needs the monitor.
    std::weak_ptr<GADAdContent> weakAd = ad;
    GADURLOpener::sharedInstance().openDeepLinkURL(*url, ad, [reply, url = *url, weakAd, parameters](bool success) {
        if (success) GADRecordAdClick(url, weakAd.lock(), parameters);
        reply(success);
    });
}

void GADOpenDeeplinkMonitor::handleDeeplinkPlusAction(const GADNotification& notification) {
    auto context = GADEventContextForObject(notification.object);
    auto deeplink = GADURLForKey(notification.userInfo, kGADActionURLKey);
    // The host must be exactly "navigate"; a URL without a host compares unequal and is ignored as
    // well.
    if (!deeplink || !GADSettings::sharedInstance()->boolForKey("deeplinkplus_enabled") ||
        deeplink->host() != std::optional<std::string>("navigate")) {
        return;
    }
    auto ad = ad_.lock();
    // A primary URL is required even if a usable fallback is present; without it nothing is
    // pinged, recorded or opened.
    auto primary = GADURLWithString(GADFirstQueryValueForKey(deeplink, "primaryUrl"));
    if (!primary) {
        GADLogErrorEventWithFormat(contextOf(ad), "Deeplink+ URL received with invalid primary URL: %@",
                                   deeplink->absoluteString());
        return;
    }
    auto primaryTracking = GADQueryValuesForKey(deeplink, "primaryTrackingUrl").value_or(std::vector<std::string>{});
    auto fallbackText = GADFirstQueryValueForKey(deeplink, "fallbackUrl");
    auto fallback = fallbackText ? GADURLWithString(fallbackText) : std::nullopt;
    auto fallbackTracking = GADQueryValuesForKey(deeplink, "fallbackTrackingUrl").value_or(std::vector<std::string>{});

    // This one test picks both the target and its tracking list. If the primary cannot open and
    // there is no fallback URL, the fallback tracking URLs are still pinged, but no click is
    // recorded and nothing opens.
    bool primaryOpens = platform::UIApplication::sharedApplication()->canOpenURL(primary->absoluteString());
    std::optional<URL> target = primaryOpens ? primary : fallback;
    for (const std::string& tracking : primaryOpens ? primaryTracking : fallbackTracking) {
        // A tracking string that does not parse is skipped without stopping the others.
        if (auto trackingURL = URL::fromString(tracking)) GADPingURLInBackground(*trackingURL, context);
    }
    if (target) GADRecordClickAndOpenURL(*target, ad, actionParametersWithNotification(notification));
}

// Offers the link to the hosting application's own delegates, the scene's first and then the
// application's, without going through the system opener. The first one that implements the
// callback settles the result; there is no second try.
void GADOpenDeeplinkMonitor::handleOpenInAppUniversalLinkAction(const GADNotification& notification) {
    Value::Dictionary parameters = actionParametersWithNotification(notification);
    const LinkRequest link = linkRequest(parameters);
    const auto& text = link.text;
    const auto& eventID = link.eventID;
    const auto& url = link.url;
    auto ad = ad_.lock();
    // Capturing by reference is fine here because each call happens before the handler returns,
    // unlike the deep link reply.
    auto reply = [&](bool success, const char* handler) {
        answer("openInAppUniversalLink", {{"success", success}, {"event_id", eventID.value_or("")}, {"handler", handler}});
    };
    if (!url || !eventID) {
        GADLogErrorEventWithFormat(
            contextOf(ad), "Cannot open in app universal link. Invalid URL or event ID provided in parameters: URL: %@, EventID: %@",
            text.value_or("(null)"), eventID.value_or("(null)"));
        reply(false, "none");
        return;
    }
    platform::NSUserActivity activity(platform::NSUserActivityTypeBrowsingWeb);
    activity.setWebpageURL(*url);
    auto view = view_.lock();
    auto window = view ? view->window() : nullptr;
    auto scene = window ? window->windowScene() : nullptr;
    // A view that is gone or not in a window yields no scene, and the application delegate is
    // tried instead.
    if (scene && scene->delegate() && scene->delegate()->respondsToContinueUserActivity()) {
        scene->delegate()->sceneContinueUserActivity(*scene, activity);
        // The scene callback gives no result, so the handover itself counts as success.
        GADRecordAdClick(*url, ad, parameters);
        reply(true, "scene");
        return;
    }
    auto application = platform::UIApplication::sharedApplication();
    auto delegate = application->delegate();
    if (delegate && delegate->respondsToContinueUserActivity()) {
        // The delegate's return value decides both the click and the answer; a false still names
        // "application" as the handler. Restoration objects are ignored.
        bool continued = delegate->applicationContinueUserActivity(*application, activity, [](const auto&) {});
        if (continued) GADRecordAdClick(*url, ad, parameters);
        reply(continued, "application");
        return;
    }
    // Neither delegate takes user activities, so no click is recorded.
    reply(false, "none");
}
