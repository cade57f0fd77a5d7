/*
 * Walks a scene through its activation states one allowed step at a time, and fits a window
 * scene's windows to the screen. Each step posts the scene's notifications around the state
 * change, then hands the application its earlier state so that it can compare. Windows are held
 * weakly, so a scene doesn't keep them alive.
 */
#include "platform/ui/kit/UIScene.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

namespace platform {

namespace {
void post(const char* name, UIScene& scene) { NotificationCenter::defaultCenter()->post(name, scene); }
}  // namespace

void UIScene::step(UISceneActivationState next) {
    using S = UISceneActivationState;
    const S prev = state_;
    // Connecting comes first, while the state is still Unattached, so the application knows the
    // scene before any later notification of this step.
    if (prev == S::Unattached) {
        post(UISceneWillConnectNotification, *this);
        UIApplication::sharedApplication()->sceneDidConnect(std::static_pointer_cast<UIScene>(shared_from_this()));
    }
    // The "will" notifications go out before state_ changes and the "did" ones after it, so
    // observers read the old or the new state to match.
    if (next == S::ForegroundInactive && (prev == S::Background || prev == S::Unattached))
        post(UISceneWillEnterForegroundNotification, *this);
    if (next == S::ForegroundInactive && prev == S::ForegroundActive) post(UISceneWillDeactivateNotification, *this);
    auto app = UIApplication::sharedApplication();
    // Must be read before state_ is assigned, or the application's earlier state would be lost.
    const auto appBefore = app->applicationState();
    state_ = next;
    if (next == S::ForegroundActive) post(UISceneDidActivateNotification, *this);
    if (next == S::Background) post(UISceneDidEnterBackgroundNotification, *this);
    app->sceneStateDidChange(appBefore);
}

void UIScene::setActivationState(UISceneActivationState target) {
    using S = UISceneActivationState;
    if (target == S::Unattached) {
        disconnect();
        return;
    }
    // ForegroundInactive is the hub between the other states. Going from ForegroundActive to
    // Background takes two steps, posting the deactivation and then the background notification. A
    // target equal to the current state posts nothing.
    while (state_ != target) {
        S next;
        switch (state_) {
            case S::Unattached: next = S::ForegroundInactive; break;
            case S::ForegroundActive: next = S::ForegroundInactive; break;
            case S::Background: next = S::ForegroundInactive; break;
            case S::ForegroundInactive: next = target; break;
            default: return;
        }
        step(next);
    }
}

void UIScene::disconnect() {
    using S = UISceneActivationState;
    if (state_ == S::Unattached) return;
    // A foreground scene goes to the background first, so its observers get the usual
    // notifications before the disconnect.
    if (state_ != S::Background) setActivationState(S::Background);
    auto app = UIApplication::sharedApplication();
    const auto before = app->applicationState();
    state_ = S::Unattached;
    post(UISceneDidDisconnectNotification, *this);
    // The scene leaves the application before the application's state is worked out again. Only
    // locals are used from here on, since the application may let go of its reference.
    app->sceneDidDisconnect(this);
    app->sceneStateDidChange(before);
}

std::vector<std::shared_ptr<UIWindow>> UIWindowScene::windows() const {
    std::vector<std::shared_ptr<UIWindow>> out;
    // Windows that have died are skipped, though their expired entries stay in the list.
    for (auto& w : windows_)
        if (auto s = w.lock()) out.push_back(s);
    return out;
}

std::shared_ptr<UIWindow> UIWindowScene::keyWindow() const {
    for (auto& w : windows())
        if (w->isKeyWindow()) return w;
    return nullptr;
}

const std::shared_ptr<UIScreen>& UIWindowScene::screen() const { return UIScreen::mainScreen(); }

void UIWindowScene::addWindow(const std::shared_ptr<UIWindow>& window) { windows_.push_back(window); }

void UIWindowScene::setInterfaceOrientation(UIInterfaceOrientation o) {
    if (o == orientation_) return;
    orientation_ = o;
    // The screen must turn first, because screenDidChange reads its new bounds.
    UIScreen::mainScreen()->resetToProfile(o);
    screenDidChange();
    auto app = UIApplication::sharedApplication();
    NotificationCenter::defaultCenter()->post(UIApplicationDidChangeStatusBarOrientationNotification, *app);
}

void UIWindowScene::screenDidChange() {
    const CGRect b = UIScreen::mainScreen()->bounds();
    for (auto& w : windows()) {
        // The root controller hears the new size while its window still has the old frame.
        if (auto root = w->rootViewController()) root->viewWillTransitionToSize(b.size);
        w->setFrame(b);
        w->updateSafeArea();
    }
}

bool UIWindowScene::isStatusBarHidden() const {
    const auto profile = UIDevice::currentDevice().profile();
    // A profile with no landscape bar height hides the bar whatever the controllers prefer.
    if (UIInterfaceOrientationIsLandscape(orientation_) && profile.landscapeStatusBarHeight == 0) return true;
    for (auto& w : windows()) {
        auto top = w->rootViewController();
        while (top && top->presentedViewController()) top = top->presentedViewController();
        // The first window with a root controller decides, through the last controller in its
        // chain of presentations. Later windows aren't asked.
        if (top) return top->prefersStatusBarHidden();
    }
    return false;
}

CGRect UIWindowScene::statusBarFrame() const {
    if (isStatusBarHidden()) return CGRectZero;
    const auto profile = UIDevice::currentDevice().profile();
    const double h = UIInterfaceOrientationIsLandscape(orientation_) ? profile.landscapeStatusBarHeight
                                                                    : profile.portraitStatusBarHeight;
    return CGRectMake(0, 0, UIScreen::mainScreen()->bounds().size.width, h);
}

}  // namespace platform
