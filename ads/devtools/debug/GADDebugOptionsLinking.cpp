// The debug options menu's ties to the ad server: device linking, creative preview,
// troubleshooting and the inspector entries that need a linked device.
#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/net/GADURLSession.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/util/GADJSON.h"
#include "ads/devtools/debug/GADDebugOptionsViewController.h"
#include "ads/devtools/debug/GADDebugSignals.h"
#include "ads/devtools/inspector/GADInspector.h"
#include "ads/render/click/GADURLOpener.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/core/DispatchQueue.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/util/UUID.h"

namespace {

// Storage keys: the first holds the identifier this device is linked under, the second the ad unit
// of the last check that found the device linked.
constexpr const char* kDeviceIdentifierKey = "debug_device_identifier";
constexpr const char* kDebugModeAdUnitKey = "debug_mode_ad_unit_id";
constexpr const char* kDebugMenuOpenAction = "DEBUG_MENU";

// Callers read an empty result as meaning that no identifier has been created yet.
std::string storedDeviceIdentifier() { return GADSQLStorage::sharedInstance()->stringForKey(kDeviceIdentifierKey); }

// The lambda holds the presenting controller strongly, so it is still there when the main thread
// gets to the call.
void openInspectorFrom(const std::shared_ptr<platform::UIViewController>& viewController) {
    GADRunOnMainThread([viewController] {
        GADInspector::sharedInstance()->presentInspectorFromViewController(viewController, kDebugMenuOpenAction, nullptr);
    });
}

}  // namespace

// Values that are not known are left out, not sent empty. The identifier is read from storage on
// each call, so one stored just before is already included.
platform::Value::Dictionary GADDebugOptionsViewController::debugDeviceQueryParameters() const {
    platform::Value::Dictionary parameters;
    const std::string identifier = storedDeviceIdentifier();
    if (!identifier.empty()) parameters["linkedDeviceId"] = platform::Value(identifier);
    if (adUnitID_) parameters["adSlotPath"] = platform::Value(*adUnitID_);
    return parameters;
}

// The parameters travel in the query and the POST has no body. The result is none when the text
// does not give a URL.
std::optional<platform::URLRequest> GADDebugOptionsViewController::debugURLRequestForString(const std::string& urlText) const {
    std::optional<platform::URL> url = GADURLWithString(urlText);
    if (!url) return std::nullopt;
    return GADPOSTURLRequest(GADURLByAddingQueryParameters(*url, debugDeviceQueryParameters()), std::nullopt,
                             std::nullopt, std::nullopt);
}

// Closes the menu, then opens the linking page. Without a linking URL it only closes the menu.
void GADDebugOptionsViewController::linkDevice() {
    std::optional<platform::URL> url;
    if (debugDeviceLinkingURL_) url = GADURLByAddingQueryParameters(*debugDeviceLinkingURL_, debugDeviceQueryParameters());
    // ad_ is weak; taking a strong reference before the menu starts to close keeps the ad alive
    // for the opener.
    auto ad = ad_.lock();
    finishedDebugFlow();
    if (url) GADURLOpener::sharedInstance().openURL(*url, ad);
}

void GADDebugOptionsViewController::createDeviceIdentifierAndlinkDevice() {
    // Checked before anything is stored, so no identifier is created when there is no page to link
    // it on.
    if (!debugDeviceLinkingURL_) {
        finishedDebugFlow();
        return;
    }
    // Must come before linkDevice(), which reads the identifier back from storage to build its
    // address.
    GADSQLStorage::sharedInstance()->setString(platform::UUID().UUIDString(), kDeviceIdentifierKey);
    linkDevice();
}

// Handles the troubleshooting entry. The checks go from cheap to costly: feature flag, stored
// identifier, fetch already running, and only then a request to the server.
void GADDebugOptionsViewController::linkDebugSignal() {
    if (!shouldEnableDebugSignal_) {
        showFeatureNotEnabledAlertView();
        return;
    }
    if (storedDeviceIdentifier().empty()) {
        createDeviceIdentifierAndlinkDevice();
        return;
    }
    // A second choice while an answer is pending closes the menu and starts no second fetch.
    if (debugSignalStatusFetchInProgress_) {
        finishedDebugFlow();
        return;
    }
    debugSignalStatusFetchInProgress_ = true;
    auto weak = weakSelf();
    GADFetchDebugSignalStatus(adUnitID_, [weak](bool linked, std::optional<platform::Error> error) {
        // The flag and the alerts belong to the main queue, so the answer moves there before it
        // touches either. If the controller is gone by then, the answer is dropped.
        platform::DispatchQueue::main()->async([weak, linked, error] {
            auto self = weak.lock();
            if (!self) return;
            self->debugSignalStatusFetchInProgress_ = false;
            const auto& application = GADApplication::sharedInstance();
            // Both application states follow the answer before the outcome is examined, so a
            // device that is no longer linked also loses its troubleshooting mode.
            application->setTroubleShootingEnabled(linked);
            application->setDebugDeviceIsLinked(linked);
            // Three outcomes: linked is confirmed to the user, not linked without an error leads
            // to the linking page, and an error shows the system error alert.
            if (linked) {
                GADSQLStorage::sharedInstance()->setString(self->adUnitID_.value_or(""), kDebugModeAdUnitKey);
                self->showAlertViewControllerWithTitle("The device is successfully linked for troubleshooting.");
            } else if (!error) {
                self->linkDevice();
            } else {
                self->showSystemErrorAlertView();
            }
        });
    });
}

// Handles the creative preview entry with the same gates as linkDebugSignal(), but asks its own
// status address and leaves a received answer to inAppPreviewSignalStatusReceivedResponse().
void GADDebugOptionsViewController::linkInAppPreview() {
    if (!shouldEnableInAppPreview_) {
        showFeatureNotEnabledAlertView();
        return;
    }
    if (storedDeviceIdentifier().empty()) {
        createDeviceIdentifierAndlinkDevice();
        return;
    }
    std::optional<platform::URLRequest> request =
        debugURLRequestForString(GADSettings::sharedInstance()->stringForKey("in_app_preview_status_url"));
    // An unusable status address ends the same way as a fetch already running: the menu closes and
    // nothing is sent.
    if (inAppPreviewTokenFetchInProgress_ || !request) {
        finishedDebugFlow();
        return;
    }
    // Set before sending and cleared on both ways out, the failure branch below and the response
    // handler. A new way out must clear it too, or the entry would do nothing but close the menu
    // from then on.
    inAppPreviewTokenFetchInProgress_ = true;
    auto weak = weakSelf();
    GADURLSession::make()->sendRequest(
        std::move(*request), context_, GADURLTransactionNotificationPolicyLoggableBody,
        [weak](std::shared_ptr<const platform::HTTPURLResponse> response, std::optional<std::vector<uint8_t>> body,
               std::optional<platform::Error> error) {
            platform::DispatchQueue::main()->async([weak, response, body = std::move(body), error] {
                auto self = weak.lock();
                if (!self) return;
                if (error || !response) {
                    if (error) {
                        GADLogErrorEventWithFormat(nullptr, "Couldn't fetch in app preview status. Error: %@",
                                                   error->localizedDescription());
                    } else {
                        GADLogErrorEvent(nullptr, "Response was not an HTTP response.");
                    }
                    self->inAppPreviewTokenFetchInProgress_ = false;
                    self->showSystemErrorAlertView();
                    return;
                }
                self->inAppPreviewSignalStatusReceivedResponse(*response, body);
            });
        });
}

// Runs on the main queue, called from the fetch above. It turns the server's answer into the
// stored preview token and one alert, or into a visit to the linking page.
void GADDebugOptionsViewController::inAppPreviewSignalStatusReceivedResponse(
    const platform::HTTPURLResponse& response, const std::optional<std::vector<uint8_t>>& data) {
    // Cleared before the first return, so that a failed answer still allows another try.
    inAppPreviewTokenFetchInProgress_ = false;
    if (response.statusCode() < 200 || response.statusCode() > 299) {
        showSystemErrorAlertView();
        return;
    }
    platform::Error parseError;
    const std::string text = data ? std::string(data->begin(), data->end()) : std::string();
    std::optional<platform::Value::Dictionary> answer = GADJSONDictionaryFromString(text, &parseError);
    if (!answer) {
        GADLogErrorEventWithFormat(nullptr, "Could not decode response into JSON. Error: %@", parseError.localizedDescription());
        showSystemErrorAlertView();
        return;
    }
    const auto& application = GADApplication::sharedInstance();
    auto status = answer->find("status");
    // Only a JSON string counts: {"status": "1"} matches, while {"status": 1} does not and ends in
    // the system error alert.
    auto isStatus = [&](const char* value) {
        return status != answer->end() && status->second.isString() && *status->second.asString() == value;
    };
    // A token wins over any status: {"gct": "abc", "status": "2"} stores "abc" and reports the
    // device as linked. A token that is not a string is stored in its printed form.
    if (auto token = answer->find("gct"); token != answer->end()) {
        application->setInAppPreviewCreativeToken(token->second.isString() ? *token->second.asString()
                                                                           : token->second.description());
        application->setDebugDeviceIsLinked(true);
        showAlertViewControllerWithTitle("The device is successfully linked for creative preview.");
    } else if (isStatus("1")) {
        // Empties the stored token before linking again, so the menu stops listing creative
        // preview as enabled.
        application->setInAppPreviewCreativeToken("");
        linkDevice();
    } else if (isStatus("2")) {
        // Nothing was pushed, so the stored token and the linked state stay as they were.
        showAlertViewControllerWithTitle("There was no creative pushed from VUZ to the device.");
    } else {
        showSystemErrorAlertView();
    }
}

void GADDebugOptionsViewController::handlePresentAdInspector() {
    // Taken before the menu is dismissed: the inspector has to open from the controller
    // underneath, which stays on screen.
    const std::shared_ptr<platform::UIViewController> presenter = presentingViewController();
    if (GADIsInspectorAllowed()) {
        openInspectorFrom(presenter);
        finishedDebugFlow();
        return;
    }
    // Copied so that the linked branch below can store it without the controller, which may be
    // gone when the answer arrives.
    const std::optional<std::string> adUnitID = adUnitID_;
    auto weak = weakSelf();
    GADFetchDebugSignalStatus(adUnitID, [weak, presenter, adUnitID](bool linked, std::optional<platform::Error> error) {
        // Recorded straight from the callback, before any check that the menu still exists,
        // because the linked state belongs to the application.
        GADApplication::sharedInstance()->setDebugDeviceIsLinked(linked);
        GADRunOnMainThread([weak, presenter, adUnitID, linked, error] {
            if (linked) {
                GADSQLStorage::sharedInstance()->setString(adUnitID.value_or(""), kDebugModeAdUnitKey);
                openInspectorFrom(presenter);
                return;
            }
            // The menu is on its way out; what follows still needs it to present from or to
            // open the linking page for its ad.
            auto self = weak.lock();
            if (!self) return;
            if (!error) self->linkDevice();
            else self->showSystemErrorAlertView();
        });
    });
    // The menu closes without waiting for the answer requested above.
    GADRunOnMainThread([weak] {
        if (auto self = weak.lock()) self->finishedDebugFlow();
    });
}

// Asks the server first and calls the given method only when the device is linked. Unlike
// linkDebugSignal(), it neither creates an identifier nor changes the troubleshooting mode or the
// fetch flag. The method runs on the main queue, on a controller held alive for the call.
void GADDebugOptionsViewController::whenDeviceIsLinked(void (GADDebugOptionsViewController::*onLinked)()) {
    auto weak = weakSelf();
    GADFetchDebugSignalStatus(adUnitID_, [weak, onLinked](bool linked, std::optional<platform::Error> error) {
        platform::DispatchQueue::main()->async([weak, onLinked, linked, error] {
            auto self = weak.lock();
            if (!self) return;
            GADApplication::sharedInstance()->setDebugDeviceIsLinked(linked);
            if (linked) {
                GADSQLStorage::sharedInstance()->setString(self->adUnitID_.value_or(""), kDebugModeAdUnitKey);
                ((*self).*onLinked)();
            } else if (!error) {
                self->linkDevice();
            } else {
                self->showSystemErrorAlertView();
            }
        });
    });
}
