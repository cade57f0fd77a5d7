#pragma once
// The debug options menu: a plain white full-screen controller that, once shown, puts up a chain
// of alerts: "Debug Options" and the alerts behind its entries (the ad's diagnostic text and its
// report, creative preview and troubleshooting, which link the device to the ad server's debug
// tools, and the ad inspector with its gesture). Every way out ends in finishedDebugFlow, which
// dismisses the controller and then tells the delegate.
//
// When neither creative preview nor troubleshooting is enabled (or there is no linking page),
// the menu offers nothing but the ad information, and that alert is shown in its place, once,
// when the controller has appeared: an alert needs a controller that is in a window.
//
// Main thread only; status requests complete on the main queue and hold the controller weakly.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/kit/UIViewController.h"

class GADAdContent;
class GADCloseButton;
class GADEventContext;
class GADDebugOptionsViewController;

namespace platform {
class HTTPURLResponse;
class UIAlertController;
}  // namespace platform

inline constexpr const char* kGADDebugOptionsTitle = "Debug Options";
inline constexpr const char* kGADDebugOptionsCloseButtonLabel = "Close Debug Options";
inline constexpr const char* kGADDebugSystemErrorText =
    "In-app preview failed to load because of a system error. Please try again later.";

class GADDebugOptionsViewControllerDelegate {
public:
    virtual ~GADDebugOptionsViewControllerDelegate() = default;
    virtual void debugOptionsViewControllerDidDismiss(GADDebugOptionsViewController& controller) = 0;
};

class GADDebugOptionsViewController : public platform::UIViewController {
public:
    // The application's entry: starts the SDK's publisher-initiated work and makes a menu for
    // the ad unit, without an ad. The application sets the delegate and presents it.
    static std::shared_ptr<GADDebugOptionsViewController> debugOptionsViewControllerWithAdUnitID(
        const std::optional<std::string>& adUnitID);
    static std::shared_ptr<GADDebugOptionsViewController> make(const std::shared_ptr<GADAdContent>& ad,
                                                               std::optional<std::string> adUnitID,
                                                               std::optional<std::string> debugDialogString);
    // Use make().
    GADDebugOptionsViewController(const std::shared_ptr<GADAdContent>& ad, std::optional<std::string> adUnitID,
                                  std::optional<std::string> debugDialogString);

    void setDelegate(const std::shared_ptr<GADDebugOptionsViewControllerDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<GADDebugOptionsViewControllerDelegate> delegate() const { return delegate_.lock(); }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void presentDebugOptionsViewController();
    void showCreativeInformationAlertView();
    void linkInAppPreview();
    void linkDebugSignal();
    void handlePresentAdInspector();
    void presentAdInspectorSettingsViewController();
    void finishedDebugFlow();

    // The linking page's query items, and a GET request with them and the SDK's user agent
    // (none when the text is not a URL).
    platform::Value::Dictionary debugDeviceQueryParameters() const;
    std::optional<platform::URLRequest> debugURLRequestForString(const std::string& urlText) const;

    const std::optional<std::string>& adUnitID() const { return adUnitID_; }
    const std::shared_ptr<GADCloseButton>& closeButton() const { return closeButton_; }

private:
    std::weak_ptr<GADDebugOptionsViewController> weakSelf();
    void readFeatureFlags();
    void present(const std::shared_ptr<platform::UIAlertController>& alert);
    // An empty text counts as none: there is nothing to copy or report.
    bool hasDebugDialogText() const { return adDebugDialogString_ && !adDebugDialogString_->empty(); }
    void showAlertViewControllerWithTitle(const std::string& title);
    void showSystemErrorAlertView();
    void showFeatureNotEnabledAlertView();
    void linkDevice();
    void createDeviceIdentifierAndlinkDevice();
    void inAppPreviewSignalStatusReceivedResponse(const platform::HTTPURLResponse& response,
                                                  const std::optional<std::vector<uint8_t>>& data);
    // Asks whether the device is linked, then, on the main queue while the controller lives:
    // linked → `onLinked`; not linked → the linking page; an error → the system-error alert.
    void whenDeviceIsLinked(void (GADDebugOptionsViewController::*onLinked)());
    void showAdInspectorSettingsAlert();

    std::weak_ptr<GADAdContent> ad_;
    std::shared_ptr<GADEventContext> context_;
    std::optional<std::string> adDebugDialogString_;
    std::optional<platform::URL> debugDeviceLinkingURL_;
    std::shared_ptr<GADCloseButton> closeButton_;
    bool debugSignalStatusFetchInProgress_ = false;
    bool inAppPreviewTokenFetchInProgress_ = false;
    const std::optional<std::string> adUnitID_;
    bool shouldEnableInAppPreview_ = false;
    bool shouldEnableDebugSignal_ = false;
    bool showInformationInsteadOfMenu_ = false;
    std::weak_ptr<GADDebugOptionsViewControllerDelegate> delegate_;
};
