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
// main queue on the next turn.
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

// The application's delegate. Its methods are optional: a delegate answers for the ones it
// implements.
class UIApplicationDelegate {
public:
    using RestorationHandler = std::function<void(const std::vector<std::shared_ptr<UIResponder>>& restorableObjects)>;
    virtual ~UIApplicationDelegate() = default;
    // application:continueUserActivity:restorationHandler:
    virtual bool respondsToContinueUserActivity() const { return false; }
    virtual bool applicationContinueUserActivity(UIApplication& application, const NSUserActivity& activity,
                                                 RestorationHandler restorationHandler) {
        return false;
    }
};

inline constexpr const char* UIApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

enum class UIApplicationState { Active = 0, Inactive = 1, Background = 2 };

using UIBackgroundTaskIdentifier = unsigned long;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;
inline constexpr double kBackgroundTimeAllowance = 30;

class UIApplication : public UIResponder {
public:
    static std::shared_ptr<UIApplication> sharedApplication();

    UIApplicationState applicationState() const { return state_; }
    void didFinishLaunching();

    // Connected scenes, in connection order.
    std::vector<std::shared_ptr<UIScene>> connectedScenes() const;
    // Windows of every window scene, in order; the key window among them.
    std::vector<std::shared_ptr<UIWindow>> windows() const;
    std::shared_ptr<UIWindow> keyWindow() const;

    // URLs.
    struct URLRequest {
        std::string url;
        Value::Dictionary options;
    };
    using URLHandler = std::function<bool(const std::string& url)>;
    // Decides whether a URL can be opened (canOpenURL) and opens it (openURL).
    void setURLHandler(URLHandler handler) { urlHandler_ = std::move(handler); }
    bool canOpenURL(const std::string& url) const;
    void openURL(const std::string& url, Value::Dictionary options = {},
                 std::function<void(bool success)> completion = nullptr);
    const std::vector<URLRequest>& openedURLs() const { return opened_; }

    // The application delegate, held weakly.
    std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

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

    // Puts the process back to its launch state (tests): no scenes, handlers or tasks.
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
    std::weak_ptr<UIApplicationDelegate> delegate_;
    std::vector<URLRequest> opened_;
    std::map<UIBackgroundTaskIdentifier, Task> tasks_;
    UIBackgroundTaskIdentifier nextTask_ = 1;
    double backgroundSince_ = -1;
    std::shared_ptr<Timer> expirationTimer_;
    bool idleTimerDisabled_ = false;
};

}  // namespace platform
