/*
 * Puts the tracking question on screen and turns the tapped button into an authorization status.
 * installTrackingPrompt() hands presentPrompt() to ATTrackingManager; the result travels through
 * the answer callback, not a return value, because the tap comes after presentPrompt() has
 * returned.
 */
#include "app/ads/TrackingPrompt.h"

#include "app/screens/RootViewController.h"
#include "platform/device/ATTrackingManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLocations.h"
#include "platform/ui/kit/UIAlertController.h"

namespace app {

namespace {

using Status = platform::ATTrackingManagerAuthorizationStatus;

std::string infoText(const char* key, const std::string& fallback) {
    const auto* value = platform::Bundle::main()->objectForInfoDictionaryKey(key);
    // A missing key, a value that is not a string and an empty string all give the fallback.
    return value && value->isString() && !value->stringValue().empty() ? value->stringValue() : fallback;
}

void presentPrompt(std::function<void(Status)> answer) {
    auto presenter = rootViewController();
    // Over the topmost controller, so that a sheet already shown does not hide the question.
    while (presenter && presenter->presentedViewController()) presenter = presenter->presentedViewController();
    if (!presenter) {
        // With no controller to present from, the callback still runs, and the question counts as
        // undecided, not refused.
        answer(Status::NotDetermined);
        return;
    }
    // The inner call supplies the outer one's fallback: display name, then bundle name, then "This
    // app".
    const std::string name = infoText("CFBundleDisplayName", infoText("CFBundleName", "This app"));
    auto alert = std::make_shared<platform::UIAlertController>(
        "Allow \u201c" + name + "\u201d to track your activity across other companies\u2019 apps and websites?",
        infoText("NSUserTrackingUsageDescription", ""));
    alert->addAction({kAskNotToTrackButton, platform::UIAlertActionStyle::Default, [answer] { answer(Status::Denied); }});
    alert->addAction({kAllowTrackingButton, platform::UIAlertActionStyle::Default, [answer] { answer(Status::Authorized); }});
    presenter->presentViewController(alert, true);
}

}  // namespace

std::string trackingAnswerFile() { return platform::FileLocations::preferencesDirectory() + "/tracking-authorization"; }

void installTrackingPrompt() { platform::ATTrackingManager::askPersonWith(presentPrompt, trackingAnswerFile()); }

}  // namespace app
