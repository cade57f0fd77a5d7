/*
 * Decides whether a creative's open action may go ahead, and turns clicks into notifications. make
 * ties a gate to a view through a gesture recognizer, whose delegate callback sets the touched
 * flag. GADClickProtectionAllowsAction reads that flag and, on a refusal, has the gate report to
 * the blocked-action handler and then to the notification center. GADRecordAdClick does not
 * consult the gate, so a caller that needs the check must ask first.
 */
#include "ads/render/click/GADClickProtection.h"

#include "ads/core/events/GADNotificationCenter.h"
#include "ads/render/click/GADBlockedOpenActionSink.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/kit/UIView.h"

std::shared_ptr<GADClickProtection> GADClickProtection::make(const std::shared_ptr<GADAdContent>& ad,
                                                             const std::shared_ptr<platform::UIView>& view,
                                                             bool autoClickProtectionEnabled,
                                                             std::optional<std::string> debugDialogString) {
    auto protection = std::make_shared<GADClickProtection>();
    protection->ad_ = ad;
    protection->autoClickEnabled_ = autoClickProtectionEnabled;
    protection->debugDialogString_ = std::move(debugDialogString);
    // Without a view no recognizer is added to note touches, so an enabled gate has nothing here
    // to open it.
    if (view) {
        auto recognizer = std::make_shared<platform::UIGestureRecognizer>();
        recognizer->setDelegate(protection);
        view->addGestureRecognizer(recognizer);
    }
    return protection;
}

bool GADClickProtection::shouldAllowClickAction() const {
    return !autoClickEnabled_ || touched_.load();
}

bool GADClickProtection::gestureRecognizerShouldReceiveTouch(platform::UIGestureRecognizer&,
                                                              const platform::UITouch&) {
    // The question itself is the signal: the touch is noted before it is refused.
    touched_.store(true);
    return false;
}

void GADClickProtection::reportBlockedOpenActionWithNavigationURL(const std::optional<platform::URL>& navigationURL,
                                                                  const std::optional<platform::URL>& sourceURL) {
    platform::Value::Dictionary parameters;
    if (debugDialogString_) parameters["debugDialog"] = platform::Value(*debugDialogString_);
    // An empty URL is left out of this report, while the notification below still carries it as an
    // empty "url".
    if (navigationURL && !navigationURL->absoluteString().empty()) {
        parameters["navigationURL"] = platform::Value(navigationURL->absoluteString());
    }
    GADNotifyBlockedOpenAction(parameters);

    auto ad = ad_.lock();
    // The handler has been told by now; an ad that is gone costs only the notification, which
    // needs it as sender.
    if (!ad) return;
    platform::Value::Dictionary userInfo;
    if (navigationURL) userInfo["url"] = platform::Value(navigationURL->absoluteString());
    if (sourceURL) userInfo["src_url"] = platform::Value(sourceURL->absoluteString());
    GADPostNotification(kGADAutoClickNotification, ad, userInfo);
}

bool GADClickProtectionAllowsAction(const std::shared_ptr<GADClickProtection>& protection,
                                    const std::optional<platform::URL>& navigationURL,
                                    const std::optional<platform::URL>& sourceURL) {
    if (!protection) return false;
    bool allowed = protection->shouldAllowClickAction();
    if (!allowed) protection->reportBlockedOpenActionWithNavigationURL(navigationURL, sourceURL);
    return allowed;
}

void GADRecordAdClick(const std::optional<platform::URL>& clickURL, const std::shared_ptr<GADAdContent>& ad,
                      const platform::Value::Dictionary& parameters) {
    // Keeps an absent key apart from a false one, which the "sc" test below relies on.
    auto flag = [&](const char* key) {
        auto it = parameters.find(key);
        return it == parameters.end() ? std::optional<bool>() : std::optional<bool>(it->second.boolValue());
    };
    if (flag("ig_cl").value_or(false)) return;
    // A native ad records its own clicks on its own path.
    if (ad && flag("nc").value_or(false) &&
        platform::ClassRegistry::shared().isSubclass(ad->className(), kGADInternalNativeAdClassName)) {
        GADPostNotification(kGADClickRecordNotification, ad);
        return;
    }
    platform::Value::Dictionary userInfo;
    if (clickURL) userInfo["url"] = platform::Value(clickURL->absoluteString());
    // The sense is inverted: "sc" false puts "sc" true in the notification, while an absent or
    // true "sc" adds nothing.
    if (flag("sc") == false) userInfo["sc"] = platform::Value(true);
    GADPostNotification(kGADClickNotification, ad, userInfo);
}
