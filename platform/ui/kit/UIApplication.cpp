#include "platform/ui/kit/UIApplication.h"

#include <algorithm>
#include <cfloat>

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

namespace platform {

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
    static std::shared_ptr<UIApplication>* app = new std::shared_ptr<UIApplication>(new UIApplication());
    return *app;
}

void UIApplication::didFinishLaunching() {
    NotificationCenter::defaultCenter()->post(UIApplicationDidFinishLaunchingNotification, *this);
}

std::vector<std::shared_ptr<UIScene>> UIApplication::connectedScenes() const { return scenes_; }

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const {
    std::vector<std::shared_ptr<UIWindow>> out;
    for (auto& s : scenes_)
        if (auto ws = std::dynamic_pointer_cast<UIWindowScene>(s))
            for (auto& w : ws->windows()) out.push_back(w);
    return out;
}

std::shared_ptr<UIWindow> UIApplication::keyWindow() const {
    for (auto& w : windows())
        if (w->isKeyWindow()) return w;
    return nullptr;
}

bool UIApplication::canOpenURL(const std::string& url) const {
    if (urlHandler_) return urlHandler_(url);
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

void UIApplication::openURL(const std::string& url, Value::Dictionary options, std::function<void(bool)> completion) {
    opened_.push_back({url, options});
    const bool ok = canOpenURL(url);
    if (completion) DispatchQueue::main()->async([completion, ok] { completion(ok); });
}

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTask(std::string name, std::function<void()> expiration) {
    const auto id = nextTask_++;
    tasks_[id] = {std::move(name), std::move(expiration)};
    return id;
}

void UIApplication::endBackgroundTask(UIBackgroundTaskIdentifier id) { tasks_.erase(id); }

double UIApplication::backgroundTimeRemaining() const {
    if (state_ != UIApplicationState::Background || backgroundSince_ < 0) return DBL_MAX;
    return std::max(0.0, kBackgroundTimeAllowance - (Clock::current().monotonic() - backgroundSince_));
}

void UIApplication::expireTasks() {
    std::vector<std::function<void()>> handlers;
    for (auto& [id, task] : tasks_)
        if (task.expiration) handlers.push_back(task.expiration);
    for (auto& h : handlers) DispatchQueue::main()->async(h);
}

void UIApplication::reset() {
    scenes_.clear();
    urlHandler_ = nullptr;
    delegate_.reset();
    opened_.clear();
    tasks_.clear();
    if (expirationTimer_) expirationTimer_->invalidate();
    expirationTimer_.reset();
    backgroundSince_ = -1;
    state_ = UIApplicationState::Inactive;
    idleTimerDisabled_ = false;
}

UIApplication::UserActivityDelivery UIApplication::continueUserActivity(const NSUserActivity& activity) {
    for (const auto& scene : std::vector<std::shared_ptr<UIScene>>(scenes_)) {
        auto sceneDelegate = scene->delegate();
        if (sceneDelegate && sceneDelegate->respondsToContinueUserActivity()) {
            sceneDelegate->sceneContinueUserActivity(*scene, activity);
            return {UserActivityHandler::Scene, true};
        }
    }
    auto appDelegate = delegate();
    if (appDelegate && appDelegate->respondsToContinueUserActivity()) {
        const bool continued = appDelegate->applicationContinueUserActivity(*this, activity, [](const auto&) {});
        return {UserActivityHandler::Application, continued};
    }
    return {};
}

void UIApplication::sceneDidConnect(const std::shared_ptr<UIScene>& scene) {
    if (std::find(scenes_.begin(), scenes_.end(), scene) == scenes_.end()) scenes_.push_back(scene);
}

void UIApplication::sceneDidDisconnect(const UIScene* scene) {
    scenes_.erase(std::remove_if(scenes_.begin(), scenes_.end(), [&](auto& s) { return s.get() == scene; }),
                  scenes_.end());
}

void UIApplication::sceneStateDidChange(UIApplicationState before) {
    using S = UISceneActivationState;
    UIApplicationState now = UIApplicationState::Background;
    bool anyInactive = false;
    for (auto& s : scenes_) {
        if (s->activationState() == S::ForegroundActive) now = UIApplicationState::Active;
        if (s->activationState() == S::ForegroundInactive) anyInactive = true;
    }
    if (now != UIApplicationState::Active && anyInactive) now = UIApplicationState::Inactive;
    if (now == before) return;
    state_ = now;
    auto center = NotificationCenter::defaultCenter();
    if (before == UIApplicationState::Active) center->post(UIApplicationWillResignActiveNotification, *this);
    if (before == UIApplicationState::Background) {
        backgroundSince_ = -1;
        if (expirationTimer_) expirationTimer_->invalidate();
        expirationTimer_.reset();
        center->post(UIApplicationWillEnterForegroundNotification, *this);
    }
    if (now == UIApplicationState::Background) {
        backgroundSince_ = Clock::current().monotonic();
        std::weak_ptr<UIApplication> weak = std::static_pointer_cast<UIApplication>(shared_from_this());
        expirationTimer_ = Timer::scheduled(kBackgroundTimeAllowance, false, [weak](Timer&) {
            if (auto self = weak.lock()) self->expireTasks();
        });
        center->post(UIApplicationDidEnterBackgroundNotification, *this);
    }
    if (now == UIApplicationState::Active) center->post(UIApplicationDidBecomeActiveNotification, *this);
}

void UIApplication::deviceOrientationDidChange(UIDeviceOrientation o) {
    UIInterfaceOrientation io;
    switch (o) {
        case UIDeviceOrientation::Portrait: io = UIInterfaceOrientation::Portrait; break;
        case UIDeviceOrientation::PortraitUpsideDown: io = UIInterfaceOrientation::PortraitUpsideDown; break;
        // The device turned left shows the interface turned right, as on the platform.
        case UIDeviceOrientation::LandscapeLeft: io = UIInterfaceOrientation::LandscapeRight; break;
        case UIDeviceOrientation::LandscapeRight: io = UIInterfaceOrientation::LandscapeLeft; break;
        default: return;
    }
    for (auto& s : scenes_) {
        auto ws = std::dynamic_pointer_cast<UIWindowScene>(s);
        if (!ws) continue;
        UIInterfaceOrientationMask supported = UIInterfaceOrientationMaskAll;
        for (auto& w : ws->windows()) {
            auto top = w->rootViewController();
            while (top && top->presentedViewController()) top = top->presentedViewController();
            if (top) supported = top->supportedInterfaceOrientations();
            break;
        }
        if (supported & maskForOrientation(io)) ws->setInterfaceOrientation(io);
    }
}

void UIApplication::deviceGeometryDidChange() {
    for (auto& s : scenes_)
        if (auto ws = std::dynamic_pointer_cast<UIWindowScene>(s)) {
            UIScreen::mainScreen()->resetToProfile(ws->interfaceOrientation());
            ws->screenDidChange();
        }
}

}  // namespace platform
