/*
 * Carries out the click actions that an ad's message source posts, by opening a URL, presenting a
 * browser or a message composer, or passing the click on to the in-app store. Actions arrive as
 * notifications, and each handler takes its target URL either from the action parameters or from
 * the notification's own URL. Handlers that open something consult click protection first, then
 * pick a destination and record the click. Application links are also compared with the store URL
 * patterns, directly or after following redirects. The monitor holds the ad, its view and the
 * message source weakly, so handlers lock them on each use and cope with their absence.
 */
#include "ads/render/click/GADOpenActionMonitor.h"

#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADPinger.h"
#include "ads/core/net/GADQueryParameters.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADMainWindow.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/formats/fullscreen/GADOrientationMasks.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/render/actions/GADActionNames.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/browser/GADBrowserViewController.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/click/GADClickSignals.h"
#include "ads/render/click/GADComposeViewControllerDelegate.h"
#include "ads/render/click/GADURLOpener.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/sheets/MFMailComposeViewController.h"
#include "platform/sheets/MFMessageComposeViewController.h"
#include "platform/ui/kit/UIView.h"
#include "platform/util/RegularExpression.h"
#include "platform/util/UTF16.h"

namespace {

using platform::URL;
using platform::Value;

// Null at any step, be it no ad, no provider or no controller, means nothing can be presented on.
// The URL handlers then open the URL without a controller, while the SMS and mail handlers give
// up.
std::shared_ptr<platform::UIViewController> topViewControllerOf(const std::shared_ptr<GADAdContent>& ad) {
    if (!ad || !ad->rootViewControllerProvider()) return nullptr;
    return ad->rootViewControllerProvider()->topViewController();
}

std::shared_ptr<GADEventContext> contextOf(const std::shared_ptr<GADAdContent>& ad) {
    return ad ? ad->context() : nullptr;
}

// The result refers into the notification or to a shared empty dictionary, so lookups need no null
// check, but it must not be stored beyond the handler.
const Value::Dictionary& rawParameters(const GADNotification& notification) {
    static const Value::Dictionary none;
    auto it = notification.userInfo.find(kGADActionParametersKey);
    if (it == notification.userInfo.end() || !it->second.isDictionary()) return none;
    return *it->second.asDictionary();
}

// The text the case-insensitive pattern's first group takes from the URL.
std::optional<std::string> firstGroup(const std::string& pattern, const std::string& text) {
    auto expression = platform::RegularExpression::make(pattern, platform::NSRegularExpressionCaseInsensitive);
    if (!expression) return std::nullopt;
    auto match = expression->firstMatch(text);
    if (!match) return std::nullopt;
    return platform::substringWithRange(text, match->rangeAtIndex(1));
}

// Keeps empty parts and does not trim: "a,,b" gives "a", "" and "b", and an empty text gives a
// single empty part, so the result always has at least one entry.
std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

}  // namespace

// A missing key and a value that is not a string both give nullopt, so handlers have a single
// absent case to deal with.
std::optional<URL> GADURLForKey(const Value::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->second.isString()) return std::nullopt;
    return GADURLWithString(*it->second.asString());
}

std::shared_ptr<GADOpenActionMonitor> GADOpenActionMonitor::make(const std::shared_ptr<GADAdContent>& ad,
                                                                 const std::shared_ptr<platform::Object>& messageSource,
                                                                 const std::shared_ptr<platform::UIView>& adView,
                                                                 std::shared_ptr<GADClickProtection> clickProtection,
                                                                 const Value::Dictionary& storeKitParameters,
                                                                 bool shouldCallNativeClickDelegate) {
    auto monitor = std::shared_ptr<GADOpenActionMonitor>(new GADOpenActionMonitor());
    monitor->ad_ = ad;
    monitor->messageSource_ = messageSource;
    monitor->adView_ = adView;
    monitor->clickProtection_ = std::move(clickProtection);
    monitor->shouldCallNativeClickDelegate_ = shouldCallNativeClickDelegate;
    // Entries that are not strings are skipped. If no pattern remains,
    // handleOpenApplicationWithURL opens links directly and does no store matching at all.
    if (auto patterns = storeKitParameters.find("gad_url_patterns");
        patterns != storeKitParameters.end() && patterns->second.isArray()) {
        for (const Value& pattern : *patterns->second.asArray()) {
            if (pattern.isString()) monitor->appStoreURLPatterns_.push_back(*pattern.asString());
        }
    }
    monitor->matchURLRedirects_ = GADBoolForKey(&storeKitParameters, "gad_match_redirect");
    // Has to come last: registration needs the monitor to be owned by a shared_ptr for
    // weak_from_this, and it reads the message source and ad assigned above.
    monitor->registerObservers();
    return monitor;
}

void GADOpenActionMonitor::registerObservers() {
    auto messageSource = messageSource_.lock();
    auto main = platform::OperationQueue::mainQueue();
    std::weak_ptr<GADOpenActionMonitor> weakSelf = weak_from_this();
    // Binds a member function to a notification from this message source only, delivered on the
    // main queue. The weak pointer keeps the registration from extending the monitor's life.
    auto on = [&](const std::string& name, void (GADOpenActionMonitor::*handler)(const GADNotification&)) {
        observers_.addObserverForName(name, messageSource, main, [weakSelf, handler](const GADNotification& n) {
            if (auto self = weakSelf.lock()) ((*self).*handler)(n);
        });
    };
    const std::string action = kGADActionReceivedPrefix;
    const std::string actionURL = kGADActionURLReceivedPrefix;
    on(action + "open.browser", &GADOpenActionMonitor::handleOpenBrowserAction);
    on(action + "open.video", &GADOpenActionMonitor::handleOpenBrowserAction);
    on(action + "open.app", &GADOpenActionMonitor::handleOpenApplicationAction);
    on(action + "open.inline_browser", &GADOpenActionMonitor::handleOpenSafariAction);
    on(action + "click", &GADOpenActionMonitor::handlePingClickURLAction);
    // For these two the action's URL is itself the target, so their handlers read kGADActionURLKey
    // instead of the "u" parameter.
    on(actionURL + "sms", &GADOpenActionMonitor::handleSMSAction);
    on(actionURL + "mailto", &GADOpenActionMonitor::handleMailAction);
    observers_.addObserverForName(kGADGenericSchemeActionName, messageSource, main,
                                  [weakSelf](const GADNotification& n) {
                                      auto self = weakSelf.lock();
                                      if (!self) return;
                                      auto url = GADURLForKey(n.userInfo, kGADActionURLKey);
                                      // Here the URL to open is also the one being navigated to,
                                      // so it is passed in both roles. It may be absent, which the
                                      // callee logs.
                                      self->handleOpenApplicationWithURL(url, url, n);
                                  });
    auto ad = ad_.lock();
    if (!ad) return;
    // Replaces the view given to make once the application tracks a native ad. This depends on the
    // ad alone, so without one the action observers above still work.
    observers_.addObserverForName(kGADNativeAdTrackViewNotification, ad, nullptr, [weakSelf](const GADNotification& n) {
        auto self = weakSelf.lock();
        if (!self) return;
        // No queue is given for this observer, so it may run on the posting thread while a handler
        // reads the view on the main queue. The lock pairs with the one in adView().
        std::lock_guard<std::mutex> lock(self->adViewLock_);
        self->adView_ = n.userInfoObject<platform::UIView>("view");
    });
}

std::shared_ptr<platform::UIView> GADOpenActionMonitor::adView() const {
    std::lock_guard<std::mutex> lock(adViewLock_);
    return adView_.lock();
}

// Returns a copy, so callers can keep it past the notification, as the redirect callback does.
// With the delegate flag set, "nc" is put in first and the action's own parameters are merged into
// that dictionary.
Value::Dictionary GADClickActionParameters(const GADNotification& notification, bool shouldCallNativeClickDelegate) {
    const Value::Dictionary& parameters = rawParameters(notification);
    if (!shouldCallNativeClickDelegate) return parameters;
    Value::Dictionary merged{{"nc", true}};
    GADDictionaryDeepMerge(merged, parameters);
    return merged;
}

Value::Dictionary GADOpenActionMonitor::actionParametersWithNotification(const GADNotification& notification) const {
    return GADClickActionParameters(notification, shouldCallNativeClickDelegate_);
}

// Judges the URL and source URL of the notification itself, not the "u" parameter the handler is
// going to open.
bool GADOpenActionMonitor::clickAllowed(const GADNotification& notification) const {
    return GADClickProtectionAllowsAction(clickProtection_, GADURLForKey(notification.userInfo, kGADActionURLKey),
                                          GADURLForKey(notification.userInfo, kGADActionSourceURLKey));
}

URL GADOpenActionMonitor::decorated(const URL& url) const {
    return GADURLWithClickSignals(url, adView(), ad_.lock());
}

// Reports a click without opening anything. The two parts are independent: "sc" posts the adapter
// notification even without a URL, and "u" is pinged even without "sc".
void GADOpenActionMonitor::handlePingClickURLAction(const GADNotification& notification) {
    auto context = GADEventContextForObject(notification.object);
    const Value::Dictionary& parameters = rawParameters(notification);
    auto ad = ad_.lock();
    if (GADBoolForKey(&parameters, "sc")) GADPostNotification(kGADAdapterClickNotification, ad);
    if (auto url = GADURLForKey(parameters, "u")) GADPingURLInBackground(decorated(*url), context);
}

void GADOpenActionMonitor::handleOpenApplicationAction(const GADNotification& notification) {
    auto url = GADURLForKey(rawParameters(notification), "u");
    if (!url) return;
    handleOpenApplicationWithURL(url, GADURLForKey(notification.userInfo, kGADActionURLKey), notification);
}

// The first URL is what gets opened; navigationURL is what click protection judges, together with
// the source URL. They differ for the open.app action, where the target comes from "u".
void GADOpenActionMonitor::handleOpenApplicationWithURL(const std::optional<URL>& url,
                                                        const std::optional<URL>& navigationURL,
                                                        const GADNotification& notification) {
    auto ad = ad_.lock();
    // While a redirect lookup is pending its destination is still undecided. With the setting on,
    // a second tap in that time is dropped rather than opening another destination.
    if (URLRedirectInProgress_ && GADSettings::sharedInstance()->boolForKey("block_concurrent_open")) return;
    if (!url) {
        GADLogErrorEventWithFormat(contextOf(ad), "Cannot open application with nil click URL.");
        return;
    }
    auto sourceURL = GADURLForKey(notification.userInfo, kGADActionSourceURLKey);
    if (!GADClickProtectionAllowsAction(clickProtection_, navigationURL, sourceURL)) return;
    URL decoratedURL = decorated(*url);
    Value::Dictionary parameters = actionParametersWithNotification(notification);
    auto messageSource = messageSource_.lock();
    // Store matching needs both patterns to compare with and a live message source to post from.
    // Lacking either, the link is opened like any other.
    if (appStoreURLPatterns_.empty() || !messageSource) {
        GADRecordClickAndOpenURL(decoratedURL, ad, parameters);
        return;
    }
    Value::Dictionary storeUserInfo;
    // The store action gets the original navigation and source URLs, not the decorated one, in the
    // same keys the incoming notification used.
    if (navigationURL) storeUserInfo[kGADActionURLKey] = navigationURL->absoluteString();
    if (sourceURL) storeUserInfo[kGADActionSourceURLKey] = sourceURL->absoluteString();
    if (GADURLMatchesAnyPattern(decoratedURL, appStoreURLPatterns_)) {
        // On this path the click URL is not opened by anyone here, so it is pinged to make sure
        // its server still receives the request.
        GADPingURLInBackground(decoratedURL, ad ? ad->context() : GADEventContext::rootContext());
        GADPostNotification(kGADOpenInAppStoreAction, messageSource, storeUserInfo);
        return;
    }
    if (matchURLRedirects_) {
        followRedirectsOf(decoratedURL, storeUserInfo, parameters);
        return;
    }
    GADRecordClickAndOpenURL(decoratedURL, ad, parameters);
}

// Requests the URL to learn where it leads before choosing between the store and a normal open.
// The callback holds the monitor, ad and message source strongly, so the decision is still carried
// out if their owners let go meanwhile. It runs on the main queue, where the in-progress flag is
// also set by the handlers.
void GADOpenActionMonitor::followRedirectsOf(const URL& url, const Value::Dictionary& storeUserInfo,
                                             const Value::Dictionary& parameters) {
    URLRedirectInProgress_ = true;
    auto ad = ad_.lock();
    auto self = shared_from_this();
    auto messageSource = messageSource_.lock();
    GADPinger::sharedInstance().pingURL(
        url, ad ? ad->context() : GADEventContext::rootContext(), platform::DispatchQueue::main(),
        [self, messageSource, storeUserInfo, url, ad, parameters](
            std::shared_ptr<const platform::HTTPURLResponse> response, std::optional<platform::Error> error) {
            self->URLRedirectInProgress_ = false;
            std::optional<URL> finalURL;
            if (response) {
                finalURL = response->url();
            } else if (error) {
                // A redirect chain can end at a URL the loader cannot fetch, such as one with an
                // application scheme. There is no response then, but the error names that URL,
                // which is the destination wanted here.
                auto failing = error->userInfo().find(platform::kURLErrorFailingURLStringErrorKey);
                finalURL = URL::fromString(failing != error->userInfo().end() && failing->second.isString()
                                               ? *failing->second.asString()
                                               : std::string());
            }
            if (finalURL && GADURLMatchesAnyPattern(finalURL, self->appStoreURLPatterns_)) {
                // No ping is needed as in the direct match, because following the redirects has
                // already requested the click URL.
                GADPostNotification(kGADOpenInAppStoreAction, messageSource, storeUserInfo);
                return;
            }
            // Opens the end of the chain, so the redirects are not walked again. If neither a
            // response nor an error came back, the original URL is used.
            GADRecordClickAndOpenURL(finalURL.value_or(url), ad, parameters);
        });
}

// Tries destinations in order: the Safari view controller if the setting and URL allow it, then
// the built-in browser, then a plain open when there is no controller to present on. The
// orientation check sits between the first two, so an unsupported mask stops the last two but not
// the first.
void GADOpenActionMonitor::handleOpenBrowserAction(const GADNotification& notification) {
    if (!clickAllowed(notification)) return;
    auto ad = ad_.lock();
    auto url = GADURLForKey(rawParameters(notification), "u");
    if (!url) {
        GADLogErrorEventWithFormat(contextOf(ad), "Cannot open browser with nil click URL.");
        return;
    }
    if (GADSettings::sharedInstance()->boolForKey("enable_browser_gesture_clicks")) url = decorated(*url);
    Value::Dictionary parameters = actionParametersWithNotification(notification);
    if (GADSettings::sharedInstance()->boolForKey("show_landing_page_in_custom_browser") &&
        GADSafariViewControllerSupportsURL(url)) {
        openSafariViewControllerToURL(*url, parameters);
        return;
    }
    platform::UIInterfaceOrientationMask mask = GADOrientationMaskFromActionNotification(notification);
    if (!GADMainWindowSupportsOrientationMask(mask)) {
        GADLogErrorEventWithFormat(contextOf(ad), "Cannot open browser. Application does not support provided orientations. %lu",
                                   static_cast<unsigned long>(mask));
        return;
    }
    auto top = topViewControllerOf(ad);
    if (!top) {
        GADRecordClickAndOpenURL(*url, ad, parameters);
        return;
    }
    auto browser = GADBrowserViewController::make(ad, mask);
    browser->loadURL(url, GADURLForKey(notification.userInfo, kGADActionSourceURLKey));
    GADPresentWithPresenter(browser, top, ad, nullptr);
    // The browser is already loading the URL, so only the click is recorded;
    // GADRecordClickAndOpenURL would open it a second time.
    GADRecordAdClick(url, ad, parameters);
}

void GADOpenActionMonitor::handleOpenSafariAction(const GADNotification& notification) {
    if (!clickAllowed(notification)) return;
    auto ad = ad_.lock();
    auto url = GADURLForKey(rawParameters(notification), "u");
    if (!url) {
        GADLogErrorEventWithFormat(contextOf(ad), "Cannot open safari with nil click URL.");
        return;
    }
    // Click signals are added only under this setting, which is separate from the one used for the
    // browser action.
    if (GADSettings::sharedInstance()->boolForKey("enable_svc_gesture_clicks")) url = decorated(*url);
    openSafariViewControllerToURL(*url, actionParametersWithNotification(notification));
}

// Falls back to a plain open if the URL is unsupported, nothing can present, or the controller
// cannot be created. The click is recorded exactly once on either route, so callers must not
// record it themselves.
void GADOpenActionMonitor::openSafariViewControllerToURL(const URL& url, const Value::Dictionary& parameters) {
    auto ad = ad_.lock();
    auto top = topViewControllerOf(ad);
    if (GADSafariViewControllerSupportsURL(url) && top) {
        // The class is looked up by name at run time. A missing class gives no function and an
        // unexpected result fails the cast; both leave the controller null and lead to the
        // fallback below.
        auto make = platform::ClassRegistry::shared().classMethod<std::shared_ptr<platform::Object>(const URL&)>(
            "SFSafariViewController", "initWithURL:");
        auto controller = make ? std::dynamic_pointer_cast<platform::UIViewController>(make(url)) : nullptr;
        if (controller) {
            GADPresentViewControllerWithPresenter(controller, top, ad, nullptr);
            GADRecordAdClick(url, ad, parameters);
            return;
        }
    }
    GADRecordClickAndOpenURL(url, ad, parameters);
}

void GADOpenActionMonitor::handleSMSAction(const GADNotification& notification) {
    auto url = GADURLForKey(notification.userInfo, kGADActionURLKey);
    auto ad = ad_.lock();
    // A device that cannot send text, a missing URL or ad, or a refusal by click protection ends
    // the action silently and without recording a click. Protection is asked last, so it sees only
    // clicks that could otherwise go ahead.
    if (!url || !ad || !platform::MFMessageComposeViewController::canSendText() || !clickAllowed(notification)) return;
    auto top = topViewControllerOf(ad);
    if (!top) return;
    auto composer = platform::UIViewController::make<platform::MFMessageComposeViewController>();
    // Takes what stands between the scheme and the query: "sms:111,222?body=Hi" yields "111,222",
    // hence two recipients. With no recipient in the URL the composer opens with that field unset.
    if (auto recipients = firstGroup("sms:([^?]+)", url->absoluteString())) {
        composer->setRecipients(splitAtCommas(*recipients));
    }
    // Names are lower-cased so that "Body=Hi" is found under "body" too.
    auto query = GADQueryParametersFromURL(url, GADQueryNameCase::LowerCased);
    if (query.count("body")) composer->setBody(query["body"]);
    if (query.count("subject")) composer->setSubject(query["subject"]);
    // The delegate is a shared instance, so handling the composer's result does not depend on this
    // monitor still existing when the user finishes.
    composer->setMessageComposeDelegate(GADComposeViewControllerDelegate::sharedInstance());
    GADPresentViewControllerWithPresenter(composer, top, ad, nullptr);
    GADRecordAdClick(url, ad, actionParametersWithNotification(notification));
}

// Follows the same order as handleSMSAction: check, fill the composer, present it, then record the
// click, so a click is recorded only when a composer was put up.
void GADOpenActionMonitor::handleMailAction(const GADNotification& notification) {
    auto url = GADURLForKey(notification.userInfo, kGADActionURLKey);
    auto ad = ad_.lock();
    if (!url || !ad || !platform::MFMailComposeViewController::canSendMail() || !clickAllowed(notification)) return;
    auto top = topViewControllerOf(ad);
    if (!top) return;
    auto composer = platform::UIViewController::make<platform::MFMailComposeViewController>();
    if (auto to = firstGroup("mailto:([^?]+)", url->absoluteString())) composer->setToRecipients({*to});
    auto query = GADQueryParametersFromURL(url, GADQueryNameCase::LowerCased);
    // Each field is set only if the query names it. A cc of "a,b" becomes two recipients.
    if (query.count("cc")) composer->setCcRecipients(splitAtCommas(query["cc"]));
    if (query.count("bcc")) composer->setBccRecipients(splitAtCommas(query["bcc"]));
    if (query.count("subject")) composer->setSubject(query["subject"]);
    // The false marks the body as plain text, so markup in the link is shown literally rather than
    // rendered.
    if (query.count("body")) composer->setMessageBody(query["body"], false);
    composer->setMailComposeDelegate(GADComposeViewControllerDelegate::sharedInstance());
    GADPresentViewControllerWithPresenter(composer, top, ad, nullptr);
    GADRecordAdClick(url, ad, actionParametersWithNotification(notification));
}
