// The store overlay banner and the ad-network impression of GADInAppStoreMonitor.
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/events/GADErrorObject.h"
#include "ads/core/events/GADNativeAdTrackViewNotification.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/core/util/GADJSON.h"
#include "ads/native/views/GADNativeAdView.h"
#include "ads/render/actions/GADActionNames.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/click/GADInAppStoreMonitor.h"
#include "ads/render/click/GADOpenActionMonitor.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

using platform::Value;

// Used for failures raised by this code itself: a refused overlay, a second impression start, or
// an end with no impression. Errors that come from the platform are passed on with their own code.
constexpr int64_t kInternalErrorCode = 22;

// No conversion takes place: a value of another type counts as missing. A numeric product_id
// therefore reads as absent, and handleShowSKOverlayAction ends in its no-product-ID failure.
std::optional<std::string> stringValue(const Value::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->second.isString()) return std::nullopt;
    return *it->second.asString();
}

// Text is not parsed, so the string "42" gives nullopt just as a missing key does, and the
// impression field it was meant for stays unset.
std::optional<int64_t> numberValue(const Value::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->second.isNumber()) return std::nullopt;
    return it->second.integerValue();
}

// Reads a parameter whose value is itself JSON text. A missing, non-string or empty value is
// normal and returns nullopt silently; only text that fails to parse is logged, with the parser's
// description filling the %@ of errorFormat. Callers treat both cases alike and carry on without
// the values.
std::optional<Value::Dictionary> jsonParameter(const Value::Dictionary& parameters, const char* key,
                                               const char* errorFormat) {
    auto text = stringValue(parameters, key);
    if (!text || text->empty()) return std::nullopt;
    platform::Error error("", 0);
    auto dictionary = GADJSONDictionaryFromString(*text, &error);
    if (!dictionary) GADLogErrorEventWithFormat(nullptr, errorFormat, error.localizedDescription());
    return dictionary;
}

// Returns a reference, either into the notification or to one shared empty dictionary, so callers
// need no null check but must not keep it after the notification is gone.
const Value::Dictionary& actionParameters(const GADNotification& notification) {
    static const Value::Dictionary none;
    auto it = notification.userInfo.find("parameters");
    return it != notification.userInfo.end() && it->second.isDictionary() ? *it->second.asDictionary() : none;
}

}  // namespace

// An impression still held here is ended with the platform, so it does not outlast its monitor.
// The completion is empty because the usual reporting path needs a live object; an end made here
// posts no events.
GADInAppStoreMonitor::~GADInAppStoreMonitor() {
    if (skImpression_) platform::SKAdNetwork::endImpression(skImpression_, [](const std::optional<platform::Error>&) {});
}

// The monitor must already be owned by a shared_ptr, since weak_from_this would otherwise be empty
// and each handler would return at once. Handlers hold only that weak pointer, so an observer does
// not keep the monitor alive.
void GADInAppStoreMonitor::registerOverlayAndImpressionObservers() {
    auto messageSource = messageSource_.lock();
    auto ad = ad_.lock();
    auto main = platform::OperationQueue::mainQueue();
    std::weak_ptr<GADInAppStoreMonitor> weakSelf = weak_from_this();
    // This helper captures by reference because it runs only during registration. The observer it
    // creates outlives this call, so that one copies weakSelf and body.
    auto action = [&](const char* name, std::function<void(GADInAppStoreMonitor&, const GADNotification&)> body) {
        observers_.addObserverForName(std::string(kGADActionReceivedPrefix) + name, messageSource, main,
                                      [weakSelf, body](const GADNotification& n) {
                                          if (auto self = weakSelf.lock()) body(*self, n);
                                      });
    };
    action("presentStoreOverlay", [](GADInAppStoreMonitor& self, const GADNotification& n) { self.handleShowSKOverlayAction(n); });
    action("closeStoreOverlay", [](GADInAppStoreMonitor& self, const GADNotification&) { self.handleCloseSKOverlay(); });
    action("startSKAdImpression", [](GADInAppStoreMonitor& self, const GADNotification& n) {
        self.startSKAdNetworkImpression(actionParameters(n));
    });
    action("endSKAdImpression", [](GADInAppStoreMonitor& self, const GADNotification&) { self.endSKAdNetworkImpression(); });
    if (ad) {
        // Visibility drives the impression only if imp_params is present at registration. Without
        // that group, an impression starts only through the startSKAdImpression action.
        if (storeKitParameters_.count("imp_params")) {
            observers_.addObserverForName("com.zivire.mt.ad.visibility.changed", ad, nullptr,
                                          [weakSelf](const GADNotification& n) {
                                              auto self = weakSelf.lock();
                                              if (!self) return;
                                              auto visible = n.userInfo.find("visible");
                                              // A notification without a "visible" entry counts as
                                              // hidden and therefore ends the impression. The
                                              // stored flag is also what a delayed retry checks
                                              // before it starts again.
                                              self->viewVisible_ = visible != n.userInfo.end() && visible->second.boolValue();
                                              if (self->viewVisible_) {
                                                  self->startSKAdNetworkImpression(std::nullopt);
                                              } else {
                                                  self->endSKAdNetworkImpression();
                                              }
                                          });
        }
        // A native ad's view is known only once the application tracks it; the overlay shows in its scene.
        observers_.addObserverForName(kGADNativeAdTrackViewNotification, ad, nullptr, [weakSelf](const GADNotification& n) {
            auto view = n.userInfoObject<GADNativeAdView>("view");
            if (!view) return;
            GADRunOnMainThread([weakSelf, view] {
                if (auto self = weakSelf.lock()) self->view_ = view;
            });
        });
        observers_.addObserverForName("com.zivire.mt.intermission.end.will", ad, nullptr, [weakSelf](const GADNotification&) {
            auto self = weakSelf.lock();
            if (!self) return;
            // Set even if no overlay is up, because handleShowSKOverlayAction uses it to refuse
            // overlays requested after the ad began to close. resetSKOverlayState leaves it alone,
            // so dismissing an overlay does not lift the block.
            self->adIntermissionWillEndObserved_ = true;
            if (auto scene = self->SKOverlayWindowScene_.lock()) {
                // Must be set before the dismissal is requested: the dismissal callback reads it
                // to report skoverlay_dismissed_prg instead of skoverlay_dismissed_user.
                self->didCallSKOverlayProgrammaticDismiss_ = true;
                platform::SKOverlay::dismissOverlayInScene(scene);
            }
        });
    }
    observers_.addObserverForName("UIWindowDidBecomeKeyNotification", GADObserverCollection::allObjects(), nullptr,
                                  [weakSelf](const GADNotification& n) {
                                      // Only the class name is carried to the main thread, which
                                      // is all handleWindowDidBecomeKey compares, so the window
                                      // itself is not held by the queued block. A notification
                                      // without an object yields an empty name.
                                      std::string name = n.object ? n.object->className() : std::string();
                                      GADRunOnMainThread([weakSelf, name] {
                                          if (auto self = weakSelf.lock()) self->handleWindowDidBecomeKey(name);
                                      });
                                  });
    observers_.addObserverForName(platform::UIApplicationDidEnterBackgroundNotification,
                                  GADObserverCollection::allObjects(), nullptr, [weakSelf](const GADNotification&) {
                                      GADRunOnMainThread([weakSelf] {
                                          if (auto self = weakSelf.lock()) self->handleDidEnterBackground();
                                      });
                                  });
}

// Common exit for overlay and impression notices, told apart by interaction_type. Absent values
// leave their key out rather than storing a blank: app_id is missing when no ID is passed, and the
// error object is attached only on failures.
void GADInAppStoreMonitor::postOverlayEventWithType(const std::string& type, const std::optional<std::string>& appID,
                                                    const std::optional<platform::Error>& error) {
    Value::Dictionary userInfo{{"interaction_type", type}};
    if (appID) userInfo["app_id"] = *appID;
    // The triggers belong to the overlay currently recorded, so an event about that overlay has to
    // be posted before resetSKOverlayState clears them.
    if (SKOverlayURLPingTriggers_) userInfo["url_ping_triggers"] = *SKOverlayURLPingTriggers_;
    GADUserInfoObjects objects;
    if (error) objects["error"] = std::make_shared<GADErrorObject>(*error);
    GADPostNotification(kGADOverlayInteractNotification, ad_.lock(), userInfo, objects);
}

// Reports one failure three ways: to the creative, as a notice, and in the log. It leaves the
// overlay state untouched, so calling it for a refused request does not disturb an overlay already
// showing. An empty logLine logs the text itself.
void GADInAppStoreMonitor::failOverlay(const std::string& text, const std::optional<std::string>& appID,
                                       const std::string& logLine) {
    sendSDKEvent("onSKOverlayFailedToOpen", Value::Dictionary{{"error", text}});
    postOverlayEventWithType("skoverlay_failed", appID, GADInternalErrorWithCode(kInternalErrorCode, text));
    auto ad = ad_.lock();
    GADLogErrorEventWithFormat(ad ? ad->context() : nullptr, "%@", logLine.empty() ? text : logLine);
}

// Checks come first, then configuration, then state, and presentation last. Each refusal returns
// before the recorded overlay is touched, so a bad request leaves an earlier overlay and its
// tracking as they were.
void GADInAppStoreMonitor::handleShowSKOverlayAction(const GADNotification& notification) {
    Value::Dictionary parameters = GADClickActionParameters(notification, shouldCallNativeClickDelegate_);
    std::string appID = stringValue(parameters, "product_id").value_or("");
    if (adIntermissionWillEndObserved_ && GADBoolForKey(&storeKitParameters_, "block_overlay_after_dismiss")) {
        failOverlay("Ad is already being dismissed.", appID,
                    "SKOverlay failed to open because the ad is already being dismissed");
        return;
    }
    Value::Dictionary values = GADStoreKitParametersForGroup(storeKitParameters_, "overlay_params");
    if (auto creative = jsonParameter(parameters, "app_store_parameters", "Invalid creative app store parameters %@")) {
        GADDictionaryDeepMerge(values, *creative);
    }
    // Normalizing follows the merge so that values supplied by the creative go through it as well
    // as those from overlay_params.
    values = GADNormalizeStoreKitParameters(std::move(values));
    auto view = view_.lock();
    // The overlay is presented in a window scene, not in a view, so the whole chain from view to
    // window to scene must exist. A released view, or one not in a window, ends in the same
    // failure as a missing scene.
    auto window = view ? view->window() : nullptr;
    auto scene = window ? window->windowScene() : nullptr;
    if (!scene) {
        failOverlay("Ad is not in a window scene.", appID, "SKOverlay failed to open because the ad is not in a window scene");
        return;
    }
    if (appID.empty()) {
        failOverlay("No product ID provided.", std::nullopt, "SKOverlay failed to open because there was no product ID");
        return;
    }
    platform::SKOverlayAppConfiguration configuration(
        appID, static_cast<platform::SKOverlayPosition>(GADIntegerForKey(&parameters, "sk_pos", 0)));
    // The product page identifier has its own setter. It is erased afterwards so that the loop
    // below does not hand it over a second time as an additional value.
    if (auto ppid = stringValue(values, "ppid"); ppid && !ppid->empty()) {
        configuration.setCustomProductPageIdentifier(*ppid);
        values.erase("ppid");
    }
    for (const auto& [key, value] : values) configuration.setAdditionalValue(value, key);
    configuration.setUserDismissible(GADBoolForKey(&parameters, "dis"));
    // Closes the books on an overlay that is still recorded before its state is overwritten. If
    // 111 is showing and 222 is requested, skoverlay_dismissed_prg goes out with app_id 111; after
    // the assignments below it would carry 222. The reset also clears the programmatic flag, so
    // 222 starts fresh.
    if (!SKOverlayAppID_.empty()) {
        didCallSKOverlayProgrammaticDismiss_ = true;
        handleSKOverlayDismiss();
    }
    auto overlay = std::make_shared<platform::SKOverlay>(std::move(configuration));
    overlay->setDelegate(std::static_pointer_cast<GADInAppStoreMonitor>(shared_from_this()));
    // Kept as the identity of the current overlay. storeOverlayDidFinishDismissal compares against
    // it, so a late callback from a replaced overlay is ignored.
    weakSKOverlay_ = overlay;
    presentingSKOverlay_ = overlay;
    // Everything from here to the triggers is recorded before presentInScene, because the delegate
    // callbacks and the failure notice below take the scene, app ID and ping triggers from these
    // members.
    SKOverlayWindowScene_ = scene;
    SKOverlayAppID_ = appID;
    SKOverlayURLPingTriggers_ = jsonParameter(parameters, "url_ping_triggers", "Invalid URL ping trigger parameters: %@");
    try {
        overlay->presentInScene(scene);
        // The click is recorded only once presentInScene has returned without throwing. For
        // product 222 the recorded URL is iTunesApp:222.
        if (GADBoolForKey(&parameters, "c")) {
            GADRecordAdClick(platform::URL::fromString("iTunesApp:" + appID), ad_.lock(), parameters);
        }
    } catch (const std::exception& exception) {
        failOverlay(GADStringWithFormat("SKOverlay threw exception during present. Error: %@", std::string(exception.what())),
                    appID);
    }
}

// Only requests the dismissal. The close event and the state reset follow later, when
// storeOverlayDidFinishDismissal arrives, so they must not be repeated here. With no live scene
// there is nothing to dismiss and the action is ignored.
void GADInAppStoreMonitor::handleCloseSKOverlay() {
    auto scene = SKOverlayWindowScene_.lock();
    if (!scene) return;
    didCallSKOverlayProgrammaticDismiss_ = true;
    try {
        platform::SKOverlay::dismissOverlayInScene(scene);
    } catch (const std::exception& exception) {
        GADLogErrorEventWithFormat(nullptr, "SKOverlay thew exception during dismiss. Error: %@", std::string(exception.what()));
    }
}

// Shared by a finished dismissal and by the replacement of one overlay with another. Both the flag
// and the app ID are read for the notice before the reset wipes them, so the reset has to stay
// last.
void GADInAppStoreMonitor::handleSKOverlayDismiss() {
    sendSDKEvent("onSKOverlayClose");
    postOverlayEventWithType(didCallSKOverlayProgrammaticDismiss_ ? "skoverlay_dismissed_prg" : "skoverlay_dismissed_user",
                             SKOverlayAppID_, std::nullopt);
    resetSKOverlayState();
}

// Returns to the "no overlay" state. The window and background handlers recognize it by the empty
// SKOverlayAppID_, and an interaction time of 0 means the overlay has not been touched yet. A new
// per-overlay member needs clearing here too, or it leaks into the next overlay.
void GADInAppStoreMonitor::resetSKOverlayState() {
    weakSKOverlay_.reset();
    presentingSKOverlay_.reset();
    SKOverlayWindowScene_.reset();
    SKOverlayAppID_.clear();
    SKOverlayURLPingTriggers_.reset();
    SKOverlayWindowActive_ = false;
    didSendSKOverlayBackgroundEvent_ = false;
    didCallSKOverlayProgrammaticDismiss_ = false;
    lastSKOverlayInteractionTime_ = 0;
}

// The delegate call may arrive on another thread, so the work moves to the main thread, where the
// overlay state is handled. The app ID is read when that block runs.
void GADInAppStoreMonitor::storeOverlayDidFinishPresentation(platform::SKOverlay&) {
    std::weak_ptr<GADInAppStoreMonitor> weakSelf = weak_from_this();
    GADRunOnMainThread([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->sendSDKEvent("onSKOverlayOpen");
        self->postOverlayEventWithType("skoverlay_triggered", self->SKOverlayAppID_, std::nullopt);
    });
}

// The error is copied into the block because the reference is only good for the duration of this
// call. The notice is posted before the reset, which clears the app ID and triggers it needs.
void GADInAppStoreMonitor::storeOverlayDidFailToLoad(platform::SKOverlay&, const platform::Error& error) {
    std::weak_ptr<GADInAppStoreMonitor> weakSelf = weak_from_this();
    GADRunOnMainThread([weakSelf, error] {
        auto self = weakSelf.lock();
        if (!self) return;
        std::string text = error.localizedDescription().empty() ? "Unknown system error" : error.localizedDescription();
        self->sendSDKEvent("onSKOverlayFailedToOpen", Value::Dictionary{{"error", text}});
        auto ad = self->ad_.lock();
        GADLogErrorEventWithFormat(ad ? ad->context() : nullptr, "SKOverlay failed to load with error: %@", text);
        self->postOverlayEventWithType("skoverlay_failed", self->SKOverlayAppID_, error);
        self->resetSKOverlayState();
    });
}

void GADInAppStoreMonitor::storeOverlayDidFinishDismissal(platform::SKOverlay& overlay) {
    std::weak_ptr<GADInAppStoreMonitor> weakSelf = weak_from_this();
    // Kept only as an identity to compare. The block must not dereference it, since nothing here
    // keeps the overlay alive until the block runs.
    const platform::SKOverlay* dismissed = &overlay;
    GADRunOnMainThread([weakSelf, dismissed] {
        auto self = weakSelf.lock();
        // Lets through only the overlay now recorded. After a replacement, the old overlay's
        // callback finds the new one here; after a reset it finds null. Either way the close is
        // not reported twice.
        if (!self || self->weakSKOverlay_.lock().get() != dismissed) return;
        self->handleSKOverlayDismiss();
    });
}

// Infers touches on the overlay from changes of key window. When the configured window becomes
// key, skoverlay_touched is posted; when another takes over, skoverlay_touch_stop follows once,
// and further changes among other windows post nothing. An empty overlay_window_name switches this
// off.
void GADInAppStoreMonitor::handleWindowDidBecomeKey(const std::string& windowClassName) {
    std::string overlayWindow = GADSettings::sharedInstance()->stringForKey("overlay_window_name");
    if (SKOverlayAppID_.empty() || overlayWindow.empty()) return;
    // With "*" each window counts as the overlay's, so the first change posts a touch and
    // touch_stop is not reached.
    bool isOverlayWindow = overlayWindow == "*" || overlayWindow == windowClassName;
    if (!isOverlayWindow) {
        if (SKOverlayWindowActive_) postOverlayEventWithType("skoverlay_touch_stop", SKOverlayAppID_, std::nullopt);
        SKOverlayWindowActive_ = false;
        return;
    }
    if (SKOverlayWindowActive_) return;
    SKOverlayWindowActive_ = true;
    double minimumStay = GADSettings::sharedInstance()->doubleForKey("overlay_touch_to_dismiss_min_time");
    // The stay timer is armed on the first touch of an overlay only. The time must therefore be
    // updated after this test; set earlier, it would no longer be 0 and the timer would not start.
    if (lastSKOverlayInteractionTime_ == 0 && minimumStay > 0) {
        std::weak_ptr<GADInAppStoreMonitor> weakSelf = weak_from_this();
        std::string appID = SKOverlayAppID_;
        platform::DispatchQueue::main()->after(minimumStay, [weakSelf, appID] {
            auto self = weakSelf.lock();
            // Drops the stay event if the overlay was closed, was replaced by one for another app,
            // or the application went to the background in the meantime. With a minimum of 2, a
            // touch followed by backgrounding after 1 posts no skoverlay_click_stay.
            if (self && self->SKOverlayAppID_ == appID && !self->didSendSKOverlayBackgroundEvent_) {
                self->postOverlayEventWithType("skoverlay_click_stay", appID, std::nullopt);
            }
        });
    }
    lastSKOverlayInteractionTime_ = platform::Clock::current().now();
    postOverlayEventWithType("skoverlay_touched", SKOverlayAppID_, std::nullopt);
}

// Going to the background soon after a touch is reported as a click on the overlay. With a maximum
// of 3, a touch at 100 and backgrounding at 102.5 also posts skoverlay_click_background; at 104
// only skoverlay_background goes out. An untouched overlay, with time 0, is excluded.
void GADInAppStoreMonitor::handleDidEnterBackground() {
    if (SKOverlayAppID_.empty()) return;
    // Cancels a pending stay event in effect, since its timer checks this flag. It remains set
    // until the overlay state is reset, even if the user returns to the application.
    didSendSKOverlayBackgroundEvent_ = true;
    postOverlayEventWithType("skoverlay_background", SKOverlayAppID_, std::nullopt);
    double maximum = GADSettings::sharedInstance()->doubleForKey("overlay_touch_to_bg_max_time");
    if (lastSKOverlayInteractionTime_ > 0 && platform::Clock::current().now() - lastSKOverlayInteractionTime_ <= maximum) {
        postOverlayEventWithType("skoverlay_click_background", SKOverlayAppID_, std::nullopt);
    }
}

// Logs a failed call on the calling queue, then reports its outcome on the main thread: the SDK
// event and the notice of an error, or `onSuccess`.
void GADInAppStoreMonitor::reportImpressionCall(const std::shared_ptr<platform::SKAdImpression>& impression,
                                                const std::optional<platform::Error>& error, const ImpressionCall& call) {
    auto ad = ad_.lock();
    if (error) GADLogErrorEventWithFormat(ad ? ad->context() : nullptr, call.logFormat, error->localizedDescription());
    std::weak_ptr<GADInAppStoreMonitor> weakSelf = weak_from_this();
    GADRunOnMainThread([weakSelf, impression, error, call] {
        auto self = weakSelf.lock();
        if (!self) return;
        // Taken from the impression the call was made for, not from skImpression_, which may have
        // changed by the time this block runs.
        std::string item = std::to_string(impression->advertisedAppStoreItemIdentifier);
        if (error) {
            std::string text = error->localizedDescription().empty() ? "Unknown error" : error->localizedDescription();
            self->logSKAdImpressionEvent(call.errorEvent, Value::Dictionary{{"error", text}});
            self->postOverlayEventWithType(call.errorType, item, *error);
        }
        // Runs after success and failure alike, with ok telling them apart. On failure it comes
        // after the error events, so a retry started from it is reported after the failure that
        // caused it.
        call.then(*self, item, !error);
    });
}

// The setting governs only the events sent to the creative. The notices from
// postOverlayEventWithType go out regardless.
void GADInAppStoreMonitor::logSKAdImpressionEvent(const char* name, const std::optional<Value::Dictionary>& parameters) {
    if (GADSettings::sharedInstance()->boolForKey("sk_imp_js_ena")) sendSDKEvent(name, parameters);
}

// Allows one impression at a time. The visibility observer and the retry pass nullopt and use
// imp_params alone; the action also merges in the creative's app_store_parameters.
void GADInAppStoreMonitor::startSKAdNetworkImpression(const std::optional<Value::Dictionary>& parameters) {
    if (skImpression_) {
        const std::string text = "Another SKAdImpression is already ongoing.";
        logSKAdImpressionEvent("onSKAdImpressionStartError", Value::Dictionary{{"error", text}});
        // The notice carries the item of the impression already running, not the one that was
        // refused.
        postOverlayEventWithType("sk_ad_impression_start_exception",
                                 std::to_string(skImpression_->advertisedAppStoreItemIdentifier),
                                 GADInternalErrorWithCode(kInternalErrorCode, text));
        return;
    }
    Value::Dictionary values = GADStoreKitParametersForGroup(storeKitParameters_, "imp_params");
    if (parameters) {
        if (auto creative = jsonParameter(*parameters, "app_store_parameters", "Invalid creative app store parameters %@")) {
            GADDictionaryDeepMerge(values, *creative);
        }
    }
    auto impression = std::make_shared<platform::SKAdImpression>();
    // A field that is missing or of the wrong type is left unset rather than given a default. The
    // exception is the advertised item below, which falls back to 0 and then shows up as app_id
    // "0" in the notices.
    impression->adCampaignIdentifier = numberValue(values, platform::SKStoreProductParameterAdNetworkCampaignIdentifier);
    impression->sourceAppStoreItemIdentifier =
        numberValue(values, platform::SKStoreProductParameterAdNetworkSourceAppStoreIdentifier);
    impression->version = stringValue(values, platform::SKStoreProductParameterAdNetworkVersion);
    impression->signature = stringValue(values, platform::SKStoreProductParameterAdNetworkAttributionSignature);
    impression->timestamp = numberValue(values, platform::SKStoreProductParameterAdNetworkTimestamp);
    impression->adImpressionIdentifier = stringValue(values, platform::SKStoreProductParameterAdNetworkNonce);
    impression->adNetworkIdentifier = stringValue(values, platform::SKStoreProductParameterAdNetworkIdentifier);
    impression->advertisedAppStoreItemIdentifier =
        GADIntegerForKey(&values, platform::SKStoreProductParameterITunesItemIdentifier, 0);
    impression->sourceIdentifier = numberValue(values, platform::SKStoreProductParameterAdNetworkSourceIdentifier);
    impression->adType = stringValue(values, "gad_sk_ad_type");
    impression->adDescription = stringValue(values, "gad_sk_ad_desc");
    impression->adPurchaserName = stringValue(values, "gad_sk_ad_purchaser_name");
    // Claimed before the platform answers, so a second start that comes in while this one is
    // pending is refused. It is released in the completion of endSKAdNetworkImpression.
    skImpression_ = impression;
    std::weak_ptr<GADInAppStoreMonitor> weakSelf = weak_from_this();
    platform::SKAdNetwork::startImpression(impression, [weakSelf, impression](const std::optional<platform::Error>& error) {
        auto self = weakSelf.lock();
        if (!self) return;
        self->reportImpressionCall(
            impression, error,
            {"Failed to start SKAdNetworkImpression. Error: %@", "onSKAdImpressionStartError",
             "sk_ad_impression_start_exception", [weakSelf, impression](GADInAppStoreMonitor& self, const std::string& item, bool ok) {
                 if (!ok) {
                     // The failed impression stays the current one: a retry ends it first, and
                     // until then a new start is refused.
                     self.maybeRetrySKAdImpression();
                     return;
                 }
                 self.logSKAdImpressionEvent("onSKAdImpressionStart", std::nullopt);
                 self.postOverlayEventWithType("sk_ad_impression_start", item, std::nullopt);
                 double duration = GADDoubleForKey(&self.storeKitParameters_, "sk_impression_duration", 0);
                 if (duration <= 0) return;
                 platform::DispatchQueue::main()->after(duration, [weakSelf, impression] {
                     auto owner = weakSelf.lock();
                     // The timer ends only the impression it was armed for. With a duration of 60,
                     // one started at 0, hidden at 20 and followed by a new one at 30 leaves a
                     // timer that fires at 60, sees a different object and does nothing; the
                     // second has its own timer at 90.
                     if (owner && owner->skImpression_ == impression) owner->endSKAdNetworkImpression();
                 });
             }});
    });
}

// Each failed start uses up one retry, even if the interval turns out to be unusable. With 2
// remaining, the first and second failures each schedule another start; the third returns here and
// leaves the failed impression in place.
void GADInAppStoreMonitor::maybeRetrySKAdImpression() {
    if (SKAdImpressionRetriesRemaining_ < 1) return;
    --SKAdImpressionRetriesRemaining_;
    // startSKAdNetworkImpression refuses to run while skImpression_ is set, so the failed one has
    // to be ended first. The member is cleared only in the completion of that end, which must have
    // run by the time the delayed start fires.
    if (skImpression_) endSKAdNetworkImpression();
    double interval = GADDoubleForKey(&storeKitParameters_, "imp_retry_int", 0);
    if (interval <= 0) {
        auto ad = ad_.lock();
        GADLogErrorEventWithFormat(ad ? ad->context() : nullptr, "SKAdImpression retries were configured with no retry interval.");
        return;
    }
    std::weak_ptr<GADInAppStoreMonitor> weakSelf = weak_from_this();
    platform::DispatchQueue::main()->after(interval, [weakSelf] {
        auto self = weakSelf.lock();
        // If the ad is hidden by now, the retry is dropped; the next visibility change starts the
        // impression instead.
        if (self && self->viewVisible_) self->startSKAdNetworkImpression(std::nullopt);
    });
}

// Posts sk_ad_impression_end for the attempt, before the outcome is known. A successful end adds
// sk_ad_impression_registered later; a failed one, or a call with no impression, adds
// sk_ad_impression_end_exception. Hiding an ad whose impression has already ended takes the last
// path.
void GADInAppStoreMonitor::endSKAdNetworkImpression() {
    auto impression = skImpression_;
    postOverlayEventWithType("sk_ad_impression_end",
                             impression ? std::optional<std::string>(std::to_string(impression->advertisedAppStoreItemIdentifier))
                                        : std::nullopt,
                             std::nullopt);
    if (!impression) {
        const std::string text = "No SKAdImpression is ongoing.";
        logSKAdImpressionEvent("onSKAdImpressionEndError", Value::Dictionary{{"error", text}});
        postOverlayEventWithType("sk_ad_impression_end_exception", std::nullopt,
                                 GADInternalErrorWithCode(kInternalErrorCode, text));
        return;
    }
    std::weak_ptr<GADInAppStoreMonitor> weakSelf = weak_from_this();
    platform::SKAdNetwork::endImpression(impression, [weakSelf, impression](const std::optional<platform::Error>& error) {
        auto self = weakSelf.lock();
        if (!self) return;
        self->reportImpressionCall(
            impression, error,
            {"Failed to end SKAdNetworkImpression. Error: %@", "onSKAdImpressionEndError", "sk_ad_impression_end_exception",
             [impression](GADInAppStoreMonitor& self, const std::string& item, bool ok) {
                 if (ok) {
                     self.logSKAdImpressionEvent("onSKAdImpressionEnd", std::nullopt);
                     self.postOverlayEventWithType("sk_ad_impression_registered", item, std::nullopt);
                 }
                 // Released even when the end failed, since a leftover value would block later
                 // starts. The comparison matters when two ends overlap, for example from the
                 // duration timer and from hiding: the second completion may find a newer
                 // impression here and must leave it.
                 if (self.skImpression_ == impression) self.skImpression_.reset();
             }});
    });
}
