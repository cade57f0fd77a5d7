#pragma once
// The application: it owns the launch flag and decides what the only window shows, the launch
// screen while the flag is set and the main screen afterwards (switched with a 0.3 s ease-out).
// Its initialiser sets the flag, makes sure LaunchScreenConfig exists and reads the ad
// settings; with ads enabled it switches the consent manager on or off and starts the
// advertising SDK, whose completion asks for tracking permission and runs the consent flow; with
// ads disabled it makes no advertising or consent call. The main
// screen, and with it the player, is made only once the flag has cleared.
//
// launch() is the process entry's work: the system's sheets registered for the SDKs to find by
// name, the tracking prompt in the window, the App, one active window scene with one window whose
// root controller hosts the App's root content, and the image loader of that content.
// Main thread only.

#include <memory>
#include <string>

#include "app/screens/ContentView.h"
#include "platform/ui/declarative/HostingController.h"
#include "platform/ui/declarative/State.h"
#include "platform/ui/declarative/View.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIWindow.h"

struct GADInitializationStatus;

namespace app {

inline constexpr double kRootTransitionSeconds = 0.3;

class My_SonvaleApp : public platform::declarative::Component {
public:
    My_SonvaleApp();

    // The window group's content.
    platform::declarative::View body() override;

    bool isLaunchViewPresented() const { return isLaunchViewPresented_.get(); }
    // The main screen, once it has been made.
    std::shared_ptr<ContentView> contentView() const { return contentView_.lock(); }

    struct Running {
        std::shared_ptr<My_SonvaleApp> app;
        std::shared_ptr<platform::UIWindowScene> scene;
        std::shared_ptr<platform::UIWindow> window;
        std::shared_ptr<platform::declarative::HostingController> host;
    };
    static Running launch();

    // The completion of the launch's SDK start: asks for tracking permission (the
    // initialisation status is not looked at).
    static void requestTrackingAuthorization(const GADInitializationStatus& status);
    // Prints the answer's line and runs the consent flow, on the queue the answer arrives on.
    static void trackingAuthorizationCompleted(unsigned long status);
    // "ATT: …" for a status value.
    static std::string trackingStatusLine(unsigned long status);

private:
    platform::declarative::State<bool> isLaunchViewPresented_;
    std::weak_ptr<ContentView> contentView_;
};

}  // namespace app
