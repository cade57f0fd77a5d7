#pragma once
// The application: its state (derived from its scenes: active when a scene is foreground
// active, inactive when one is foreground inactive, else background) and the notifications of
// each change, posted with the application as object after the scene's own notification:
//   becoming active:                  "UIApplicationDidBecomeActiveNotification"
//   leaving active:                   "UIApplicationWillResignActiveNotification"
//   background -> foreground:         "UIApplicationWillEnterForegroundNotification"
//   foreground -> background:         "UIApplicationDidEnterBackgroundNotification"
// (launching posts "UIApplicationDidFinishLaunchingNotification" from didFinishLaunching()).
//
// Opening URLs goes through a handler (tests and the terminal install one); every request is
// recorded. Without a handler, only http and https URLs open. The completion runs on the
// main queue on the next turn. canOpenURL answers only for the schemes the main bundle's
// Info.plist lists under "LSApplicationQueriesSchemes" (any case), and for http and https; any
// other scheme is false, logged, without asking the handler. openURL with the option
// UIApplicationOpenURLOptionUniversalLinksOnly set opens only an http or https URL that an
// installed application claims (setUniversalLinkClaims); nothing else opens then.
//
// The delegate (held strongly, like the application's own) may answer the orientations of a
// window; without an answer they come from Info.plist "UISupportedInterfaceOrientations"
// ("~ipad" first on a pad), else all but upside down on a phone and all on a pad.
// The status-bar orientation is the first window scene's interface orientation.
// Protected data (files locked with the device) is available until a test locks the device:
// setProtectedDataAvailable(false) posts "UIApplicationProtectedDataWillBecomeUnavailable"
// first, setProtectedDataAvailable(true) posts "UIApplicationProtectedDataDidBecomeAvailable"
// after, each with the application as object and only on a change.
// supportsMultipleScenes comes from Info.plist "UIApplicationSceneManifest" ->
// "UIApplicationSupportsMultipleScenes".
//
// User activities (universal links the application claims): continueUserActivity hands the
// activity to the delegate of the first connected scene, in connection order, whose delegate
// continues activities; else to the application delegate when it does; else to nobody.
//
// Background tasks: beginBackgroundTask returns an identifier (never 0, which is
// UIBackgroundTaskInvalid); 30 seconds (on Clock) after the application entered the background,
// the expiration handlers of the tasks still running are called, on the main queue.
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/ui/kit/UIResponder.h"
#include "platform/foundation/Value.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIScene.h"

namespace platform {

class UIWindow;
class UIApplication;
class NSUserActivity;

inline constexpr const char* UIApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* UIApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";
inline constexpr const char* UIApplicationProtectedDataWillBecomeUnavailable =
    "UIApplicationProtectedDataWillBecomeUnavailable";
inline constexpr const char* UIApplicationProtectedDataDidBecomeAvailable =
    "UIApplicationProtectedDataDidBecomeAvailable";
inline constexpr const char* UIApplicationOpenURLOptionUniversalLinksOnly = "UIApplicationOpenURLOptionUniversalLinksOnly";

enum class UIApplicationState { Active = 0, Inactive = 1, Background = 2 };

using UIBackgroundTaskIdentifier = unsigned long;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;
inline constexpr double kBackgroundTimeAllowance = 30;

// What the application's delegate may implement; the optional methods come with a respondsTo…
// capability that callers ask first.
class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual std::shared_ptr<UIWindow> window() const { return nullptr; }
    virtual bool respondsToSupportedInterfaceOrientationsForWindow() const { return false; }
    virtual UIInterfaceOrientationMask supportedInterfaceOrientationsForWindow(UIApplication&, UIWindow*) { return 0; }
    virtual bool respondsToContinueUserActivity() const { return false; }
    using RestorationHandler = std::function<void(const std::vector<std::shared_ptr<UIResponder>>&)>;
    // application:continueUserActivity:restorationHandler:
    virtual bool applicationContinueUserActivity(UIApplication&, const NSUserActivity&, RestorationHandler) { return false; }
};

class UIApplication : public UIResponder {
public:
    static std::shared_ptr<UIApplication> sharedApplication();

    UIApplicationState applicationState() const;
    void didFinishLaunching();

    // Connected scenes, in connection order.
    std::vector<std::shared_ptr<UIScene>> connectedScenes() const;
    // Windows of every window scene, in order; the key window among them.
    std::vector<std::shared_ptr<UIWindow>> windows() const;
    std::shared_ptr<UIWindow> keyWindow() const;

    std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    UIInterfaceOrientationMask supportedInterfaceOrientationsForWindow(UIWindow* window);
    UIInterfaceOrientation statusBarOrientation() const;
    bool isProtectedDataAvailable() const { return protectedDataAvailable_; }
    void setProtectedDataAvailable(bool available);
    bool supportsMultipleScenes() const;

    // URLs.
    struct URLRequest {
        std::string url;
        Value::Dictionary options;
    };
    using URLHandler = std::function<bool(const std::string& url)>;
    // Decides whether a URL can be opened (canOpenURL) and opens it (openURL).
    void setURLHandler(URLHandler handler) { urlHandler_ = std::move(handler); }
    // Opens what openURL lets through, when asking and opening differ (the desktop's handler
    // is asked without launching anything); without one, the handler above opens.
    void setURLOpener(URLHandler opener) { urlOpener_ = std::move(opener); }
    bool canOpenURL(const std::string& url) const;
    // Whether the system has a handler for the URL, without the declared-schemes rule: what
    // system services (the composers) ask for themselves.
    bool systemHandlesURL(const std::string& url) const;
    void openURL(const std::string& url, Value::Dictionary options = {},
                 std::function<void(bool success)> completion = nullptr);
    const std::vector<URLRequest>& openedURLs() const { return opened_; }
    // Which http and https URLs an installed application claims as universal links (none by
    // default).
    void setUniversalLinkClaims(URLHandler claims) { universalLinkClaims_ = std::move(claims); }


    enum class UserActivityHandler { None, Scene, Application };
    struct UserActivityDelivery {
        UserActivityHandler handler = UserActivityHandler::None;
        bool continued = false;  // the scene took it, or the application delegate answered true
    };
    UserActivityDelivery continueUserActivity(const NSUserActivity& activity);

    // Background tasks.
    UIBackgroundTaskIdentifier beginBackgroundTask(std::string name, std::function<void()> expirationHandler);
    void endBackgroundTask(UIBackgroundTaskIdentifier identifier);
    size_t runningBackgroundTaskCount() const { return tasks_.size(); }
    // Seconds left in the background; a very large number in the foreground.
    double backgroundTimeRemaining() const;

    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }

    // Puts the process back to its launch state (tests): no scenes, delegate, handlers or tasks.
    void reset();

    // Internal: called by scenes and the device.
    void sceneDidConnect(const std::shared_ptr<UIScene>& scene);
    void sceneDidDisconnect(const UIScene* scene);
    void sceneStateDidChange(UIApplicationState before);
    void deviceOrientationDidChange(UIDeviceOrientation orientation);
    void deviceGeometryDidChange();

private:
    UIApplication() = default;
    struct Task {
        std::string name;
        std::function<void()> expiration;
    };
    void expireTasks();
    UIApplicationState state_ = UIApplicationState::Inactive;
    std::vector<std::shared_ptr<UIScene>> scenes_;
    URLHandler urlHandler_;
    URLHandler urlOpener_;
    URLHandler universalLinkClaims_;
    std::vector<URLRequest> opened_;
    std::shared_ptr<UIApplicationDelegate> delegate_;
    bool protectedDataAvailable_ = true;
    std::map<UIBackgroundTaskIdentifier, Task> tasks_;
    UIBackgroundTaskIdentifier nextTask_ = 1;
    double backgroundSince_ = -1;
    std::shared_ptr<Timer> expirationTimer_;
    bool idleTimerDisabled_ = false;
};

}  // namespace platform
