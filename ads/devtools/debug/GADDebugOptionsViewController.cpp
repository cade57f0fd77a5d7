/*
 * A nearly empty full-screen controller serves as the base on which a chain of alerts is shown.
 * Loading the view reads the feature flags and decides between the options menu and the plain ad
 * information; appearing presents the one chosen. Menu entries lead to further alerts, to the
 * linking and preview flows or to the inspector. The ways out meet in finishedDebugFlow(), which
 * dismisses the controller and then informs the delegate. Callbacks hold the controller weakly, so
 * a pending alert or request does not keep it alive.
 */
#include "ads/devtools/debug/GADDebugOptionsViewController.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/devtools/debug/GADBadAdReport.h"
#include "ads/devtools/debug/GADDebugSignals.h"
#include "ads/devtools/inspector/GADInspector.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/formats/fullscreen/GADViewControllerPresenter.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/ui/kit/UIAlertController.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIPasteboard.h"

using platform::UIAlertAction;
using platform::UIAlertActionStyle;
using platform::UIAlertController;

namespace {

constexpr const char* kUnsupportedOSText = "This device's OS version is below the minimum supported by RUZ SDK.";

// Any other value, as well as no gesture at all, reads as "None".
std::string gestureName(const std::optional<std::string>& gesture) {
    if (gesture == "SHAKE") return "Shake";
    if (gesture == "FLICK") return "Flick";
    return "None";
}

}  // namespace

// The public entry point, for a menu that belongs to no ad. The early activities run before the
// controller is built, since its constructor already reads settings and the application's context.
// With no ad and no dialog text, the information alert falls back to its "not available" message.
std::shared_ptr<GADDebugOptionsViewController> GADDebugOptionsViewController::debugOptionsViewControllerWithAdUnitID(
    const std::optional<std::string>& adUnitID) {
    GADApplication::sharedInstance()->runPublisherInitiatedEarlyActivities();
    GADLogPublicAPICall("+[GADDebugOptionsViewController debugOptionsViewControllerWithAdUnitID:]", nullptr);
    return make(nullptr, adUnitID, std::nullopt);
}

std::shared_ptr<GADDebugOptionsViewController> GADDebugOptionsViewController::make(
    const std::shared_ptr<GADAdContent>& ad, std::optional<std::string> adUnitID,
    std::optional<std::string> debugDialogString) {
    return std::make_shared<GADDebugOptionsViewController>(ad, std::move(adUnitID), std::move(debugDialogString));
}

// The ad is kept weakly, while its context is kept strongly, so reports and requests still have
// one after the ad is gone. Without an ad, or for an ad without a context, the application's
// context is used.
GADDebugOptionsViewController::GADDebugOptionsViewController(const std::shared_ptr<GADAdContent>& ad,
                                                             std::optional<std::string> adUnitID,
                                                             std::optional<std::string> debugDialogString)
    : ad_(ad),
      context_(ad && ad->context() ? ad->context() : GADApplication::sharedInstance()->context()),
      adDebugDialogString_(std::move(debugDialogString)),
      adUnitID_(std::move(adUnitID)) {
    setModalPresentationStyle(static_cast<platform::UIModalPresentationStyle>(
        GADSettings::sharedInstance()->integerForKey("debug_presentation_style")));
    // Gives the flags and the linking URL their values even before the view is loaded;
    // viewDidLoad() reads them again.
    readFeatureFlags();
}

// The downcast holds because the shared controller is this very object. Callbacks lock the result
// and do nothing when the controller has gone.
std::weak_ptr<GADDebugOptionsViewController> GADDebugOptionsViewController::weakSelf() {
    return std::static_pointer_cast<GADDebugOptionsViewController>(sharedController());
}

void GADDebugOptionsViewController::readFeatureFlags() {
    const auto& settings = GADSettings::sharedInstance();
    shouldEnableInAppPreview_ = settings->boolForKey("enable_in_app_preview");
    shouldEnableDebugSignal_ = settings->boolForKey("enable_debug_signals");
    // Stays none when the setting does not give a URL; the menu and the linking steps test for
    // that.
    debugDeviceLinkingURL_ = GADURLWithString(settings->stringForKey("debug_device_linking_url"));
}

void GADDebugOptionsViewController::viewDidLoad() {
    view()->setBackgroundColor(platform::UIColor::white());
    closeButton_ = GADCloseButton::make(platform::CGRectMake(30, 30, 25, 25), GADApplication::sharedInstance()->context());
    closeButton_->setAccessibilityLabel(kGADDebugOptionsCloseButtonLabel);
    auto weak = weakSelf();
    closeButton_->addAction(platform::UIControlEventTouchUpInside, [weak](platform::UIControl&) {
        if (auto self = weak.lock()) self->finishedDebugFlow();
    });
    // Added before the system version is checked, so that the user can leave the screen on an
    // unsupported version too.
    view()->addSubview(closeButton_);
    if (!GADIsOperatingSystemSupported()) {
        auto label = std::make_shared<platform::UILabel>();
        label->setText(kUnsupportedOSText);
        label->setNumberOfLines(0);
        label->setTextAlignment(platform::NSTextAlignment::Center);
        const platform::CGRect bounds = view()->bounds();
        // The label is measured at the full width with no limit on lines, then centred vertically:
        // in a view 800 high, text 40 high starts at (800 - 40) / 2 = 380.
        const platform::CGSize size = label->sizeThatFits({bounds.size.width, 0});
        label->setFrame(platform::CGRectMake(0, (bounds.size.height - size.height) / 2, bounds.size.width, size.height));
        view()->addSubview(label);
        return;
    }
    // Settings may have changed since the constructor ran, and the decision below should rest on
    // the current ones.
    readFeatureFlags();
    // The menu needs at least one of the two features and a linking URL. With preview on, signals
    // off and a URL, the menu is shown; take the URL away and only the ad information is.
    showInformationInsteadOfMenu_ = (!shouldEnableInAppPreview_ && !shouldEnableDebugSignal_) || !debugDeviceLinkingURL_;
}

void GADDebugOptionsViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // Alerts wait until this point because a controller can present another only once its own view
    // is on screen.
    if (showInformationInsteadOfMenu_) showCreativeInformationAlertView();
    else presentDebugOptionsViewController();
}

void GADDebugOptionsViewController::present(const std::shared_ptr<UIAlertController>& alert) {
    // The ad may already be gone, in which case the presenter function is given null for it.
    GADPresentViewControllerWithPresenter(alert, sharedController(), ad_.lock(), nullptr);
}

// The message describes the application's state at the time the menu is built; it is not updated
// while the alert is open.
void GADDebugOptionsViewController::presentDebugOptionsViewController() {
    const auto& application = GADApplication::sharedInstance();
    std::string message;
    // Puts the line break between lines and not after them: with troubleshooting on, no preview
    // token and a linked device, the message is two lines with one break. With nothing enabled it
    // stays empty.
    auto addLine = [&message](bool holds, const char* line) {
        if (!holds) return;
        if (!message.empty()) message += "\n";
        message += line;
    };
    addLine(application->troubleShootingEnabled(), "Troubleshooting mode is enabled.");
    addLine(!application->inAppPreviewCreativeToken().empty(), "Creative preview is enabled.");
    addLine(application->debugDeviceIsLinked(), "Debug device is linked to Vo Zurodiz.");
    auto alert = std::make_shared<UIAlertController>(kGADDebugOptionsTitle, message, platform::UIAlertControllerStyle::Alert);
    auto weak = weakSelf();
    // Turns a member function into an alert action. Choosing an action closes the alert, so a
    // handler has to lead to another alert or to finishedDebugFlow(); otherwise the user is left
    // on the bare screen with only its close button.
    auto entry = [weak](void (GADDebugOptionsViewController::*handle)()) {
        return [weak, handle] {
            if (auto self = weak.lock()) ((*self).*handle)();
        };
    };
    alert->addAction({"Ad Information", UIAlertActionStyle::Default, entry(&GADDebugOptionsViewController::showCreativeInformationAlertView)});
    alert->addAction({"Creative Preview", UIAlertActionStyle::Default, entry(&GADDebugOptionsViewController::linkInAppPreview)});
    alert->addAction({"Troubleshooting", UIAlertActionStyle::Default, entry(&GADDebugOptionsViewController::linkDebugSignal)});
    // Read each time the menu is built, so a settings change takes effect the next time it is
    // shown.
    if (GADSettings::sharedInstance()->boolForKey("inspector_controls_in_debug_menu")) {
        alert->addAction({"Open ad inspector", UIAlertActionStyle::Default, entry(&GADDebugOptionsViewController::handlePresentAdInspector)});
        alert->addAction({"Ad inspector settings", UIAlertActionStyle::Default,
                          entry(&GADDebugOptionsViewController::presentAdInspectorSettingsViewController)});
    }
    alert->addAction({"Dismiss", UIAlertActionStyle::Cancel, entry(&GADDebugOptionsViewController::finishedDebugFlow)});
    present(alert);
}

// Reached from the menu or directly when the menu is not available. Each of its buttons ends the
// whole flow and does not return to the menu.
void GADDebugOptionsViewController::showCreativeInformationAlertView() {
    auto alert = std::make_shared<UIAlertController>("Debug Ad Information",
                                                     hasDebugDialogText() ? *adDebugDialogString_
                                                                          : "Creative information is not available",
                                                     platform::UIAlertControllerStyle::Alert);
    auto weak = weakSelf();
    alert->addAction({"Copy", UIAlertActionStyle::Default, [weak] {
                          auto self = weak.lock();
                          if (!self) return;
                          // Without a text the pasteboard keeps its contents; the button then only
                          // closes the screen.
                          if (self->hasDebugDialogText())
                              platform::UIPasteboard::generalPasteboard()->setString(self->adDebugDialogString_);
                          self->finishedDebugFlow();
                      }});
    alert->addAction({"Report", UIAlertActionStyle::Default, [weak] {
                          auto self = weak.lock();
                          if (!self) return;
                          // The check also guards the dereference of the optional text. The report
                          // is sent in the context kept since construction, so it does not need
                          // the ad to be alive.
                          if (self->hasDebugDialogText()) GADReportBadAd(*self->adDebugDialogString_, self->context_);
                          self->finishedDebugFlow();
                      }});
    alert->addAction({"OK", UIAlertActionStyle::Cancel, [weak] {
                          if (auto self = weak.lock()) self->finishedDebugFlow();
                      }});
    present(alert);
}

// The common last step for results and errors: its single button finishes the flow, so callers
// need not dismiss anything after calling it.
void GADDebugOptionsViewController::showAlertViewControllerWithTitle(const std::string& title) {
    auto alert = std::make_shared<UIAlertController>(title, "", platform::UIAlertControllerStyle::Alert);
    auto weak = weakSelf();
    alert->addAction({"Dismiss", UIAlertActionStyle::Default, [weak] {
                          if (auto self = weak.lock()) self->finishedDebugFlow();
                      }});
    present(alert);
}

void GADDebugOptionsViewController::showFeatureNotEnabledAlertView() { showAlertViewControllerWithTitle("Feature Not Enabled"); }

void GADDebugOptionsViewController::showSystemErrorAlertView() { showAlertViewControllerWithTitle(kGADDebugSystemErrorText); }

void GADDebugOptionsViewController::presentAdInspectorSettingsViewController() {
    // When the inspector is already allowed, the settings open without a request; otherwise the
    // server is asked first and the alert follows only for a linked device.
    if (GADIsInspectorAllowed()) showAdInspectorSettingsAlert();
    else whenDeviceIsLinked(&GADDebugOptionsViewController::showAdInspectorSettingsAlert);
}

void GADDebugOptionsViewController::showAdInspectorSettingsAlert() {
    const std::optional<std::string> gesture = GADInspector::sharedInstance()->gesture();
    auto alert = std::make_shared<UIAlertController>("Ad inspector", "Current gesture: " + gestureName(gesture),
                                                     platform::UIAlertControllerStyle::Alert);
    auto weak = weakSelf();
    // Builds the handler for one choice, holding its own copy of the value. The gesture is set
    // before the controller is looked up, so the choice counts even if the controller has gone.
    auto setGesture = [weak](std::optional<std::string> value) {
        return [weak, value] {
            GADSetInspectorGestureIfAllowed(value);
            if (auto self = weak.lock()) self->finishedDebugFlow();
        };
    };
    // The last argument is false for the choice already in force: with "SHAKE" the three are
    // false, true, true, and with no gesture they are true, true, false.
    alert->addAction({"Set gesture: Shake", UIAlertActionStyle::Default, setGesture("SHAKE"), gesture != "SHAKE"});
    alert->addAction({"Set gesture: Flick", UIAlertActionStyle::Default, setGesture("FLICK"), gesture != "FLICK"});
    alert->addAction({"Set gesture: None", UIAlertActionStyle::Default, setGesture(std::nullopt), gesture.has_value()});
    alert->addAction({"Dismiss", UIAlertActionStyle::Cancel, [weak] {
                          if (auto self = weak.lock()) self->finishedDebugFlow();
                      }});
    present(alert);
}

// Starts the dismissal and passes the delegate's notice along as its completion, so both ways out
// report to the delegate in the same manner.
void GADDebugOptionsViewController::finishedDebugFlow() {
    auto weak = weakSelf();
    auto tellDelegate = [weak] {
        // The controller may be released before the completion runs; the delegate is then not
        // called, as there is no controller left to hand it.
        auto self = weak.lock();
        if (!self) return;
        if (auto delegate = self->delegate()) delegate->debugOptionsViewControllerDidDismiss(*self);
    };
    // Shown for an ad through a presenter, the menu leaves through it, so that the ad learns the
    // screen is its own again; shown by the application, it is dismissed plainly.
    auto controller = sharedController();
    if (GADPresenterForViewController(controller)) GADDismissViewControllerPresenter(controller, tellDelegate);
    else dismissViewControllerAnimated(true, tellDelegate);
}
