#pragma once
// Scenes and window scenes. A scene moves through its activation states only along the
// platform's path (unattached -> foreground inactive <-> foreground active, foreground
// inactive <-> background); setActivationState walks the path step by step and posts, with
// the scene as object:
//   connect (leaving unattached):            "UISceneWillConnectNotification"
//   background -> foreground inactive:        "UISceneWillEnterForegroundNotification"
//   unattached -> foreground inactive:        "UISceneWillEnterForegroundNotification"
//   foreground inactive -> foreground active: "UISceneDidActivateNotification"
//   foreground active -> foreground inactive: "UISceneWillDeactivateNotification"
//   foreground inactive -> background:        "UISceneDidEnterBackgroundNotification"
//   disconnect:                               "UISceneDidDisconnectNotification"
// After each step the application recomputes its own state and posts its notifications.
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/util/Geometry.h"

namespace platform {

class UIWindow;
class UIScreen;
class UIScene;
class NSUserActivity;

// A scene's delegate. Its methods are optional: a delegate answers for the ones it implements.
class UISceneDelegate {
public:
    virtual ~UISceneDelegate() = default;
    // scene:continueUserActivity:
    virtual bool respondsToContinueUserActivity() const { return false; }
    virtual void sceneContinueUserActivity(UIScene& scene, const NSUserActivity& activity) {}
};

inline constexpr const char* UISceneWillConnectNotification = "UISceneWillConnectNotification";
inline constexpr const char* UISceneDidDisconnectNotification = "UISceneDidDisconnectNotification";
inline constexpr const char* UISceneDidActivateNotification = "UISceneDidActivateNotification";
inline constexpr const char* UISceneWillDeactivateNotification = "UISceneWillDeactivateNotification";
inline constexpr const char* UISceneWillEnterForegroundNotification = "UISceneWillEnterForegroundNotification";
inline constexpr const char* UISceneDidEnterBackgroundNotification = "UISceneDidEnterBackgroundNotification";

enum class UISceneActivationState { Unattached = -1, ForegroundActive = 0, ForegroundInactive = 1, Background = 2 };

class UIScene : public Object {
public:
    UISceneActivationState activationState() const { return state_; }
    void setActivationState(UISceneActivationState state);
    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    // Removes the scene from the application (posting the disconnect notification).
    void disconnect();

    // The scene keeps its delegate.
    const std::shared_ptr<UISceneDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<UISceneDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    void step(UISceneActivationState next);
    UISceneActivationState state_ = UISceneActivationState::Unattached;
    std::string title_;
    std::shared_ptr<UISceneDelegate> delegate_;
};

class UIWindowScene : public UIScene {
public:
    static std::shared_ptr<UIWindowScene> make() { return std::make_shared<UIWindowScene>(); }

    // Windows created for this scene, in creation order.
    std::vector<std::shared_ptr<UIWindow>> windows() const;
    std::shared_ptr<UIWindow> keyWindow() const;
    const std::shared_ptr<UIScreen>& screen() const;
    UIInterfaceOrientation interfaceOrientation() const { return orientation_; }
    // Rotates: the screen's bounds follow, every window is resized and its controllers are
    // told the new size (viewWillTransitionToSize); then the application posts
    // "UIApplicationDidChangeStatusBarOrientationNotification".
    void setInterfaceOrientation(UIInterfaceOrientation orientation);
    // The status bar (as its manager reports it): hidden when the top controller prefers so.
    bool isStatusBarHidden() const;
    CGRect statusBarFrame() const;
    // Resizes windows after the screen changed.
    void screenDidChange();

private:
    friend class UIWindow;
    void addWindow(const std::shared_ptr<UIWindow>& window);
    std::vector<std::weak_ptr<UIWindow>> windows_;
    UIInterfaceOrientation orientation_ = UIInterfaceOrientation::Portrait;
};

}  // namespace platform
