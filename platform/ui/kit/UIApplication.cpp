/*
 * Keeps the process-wide application object, which gathers the connected scenes and derives its
 * own state from theirs. Scenes report connections and activation changes; sceneStateDidChange
 * then recomputes the state, posts the notifications and starts or cancels the timer that expires
 * background tasks. URL requests pass through replaceable handlers, with a rule for web schemes
 * when none is installed. Orientation answers come from the delegate, then the bundle's
 * Info.plist, then a default for the device. The methods share plain fields without a lock, so
 * they belong on the main thread.
 */
#include "platform/ui/kit/UIApplication.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <optional>

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/MainThreadChecker.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

namespace platform {

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
    // The pointer is allocated and never deleted, so the application is not destroyed during
    // static destruction at exit. The constructor is private, which rules out make_shared.
    static std::shared_ptr<UIApplication>* app = new std::shared_ptr<UIApplication>(new UIApplication());
    return *app;
}

void UIApplication::didFinishLaunching() {
    NotificationCenter::defaultCenter()->post(UIApplicationDidFinishLaunchingNotification, *this);
}

UIApplicationState UIApplication::applicationState() const {
    SONVALE_UI_ENTRY_POINT("UIApplication");
    return state_;
}

std::vector<std::shared_ptr<UIScene>> UIApplication::connectedScenes() const {
    SONVALE_UI_ENTRY_POINT("UIApplication");
    return scenes_;
}

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const {
    SONVALE_UI_ENTRY_POINT("UIApplication");
    std::vector<std::shared_ptr<UIWindow>> out;
    // Scenes that are not window scenes have no windows to give and are skipped.
    for (auto& s : scenes_)
        if (auto ws = std::dynamic_pointer_cast<UIWindowScene>(s))
            for (auto& w : ws->windows()) out.push_back(w);
    return out;
}

std::shared_ptr<UIWindow> UIApplication::keyWindow() const {
    SONVALE_UI_ENTRY_POINT("UIApplication");
    for (auto& w : windows())
        if (w->isKeyWindow()) return w;
    return nullptr;
}

namespace {

std::string lowercased(std::string text) {
    // The cast to unsigned char is required: std::tolower is undefined for negative char values
    // other than EOF.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The scheme of a URL text, lower-cased; none when the text has no valid scheme.
std::optional<std::string> schemeOf(const std::string& url) {
    const size_t colon = url.find(':');
    // The order of the tests matters: url[0] is read only once a colon was found after the first
    // position, so an empty text is never indexed.
    if (colon == 0 || colon == std::string::npos || !std::isalpha(static_cast<unsigned char>(url[0])))
        return std::nullopt;
    for (size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return lowercased(url.substr(0, colon));
}

bool isWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// Expects a scheme already lower-cased, as schemeOf returns it; only the entries of the list are
// lower-cased here. A missing list, or one that is not an array, declares nothing.
bool isQueriedScheme(const std::string& scheme) {
    auto bundle = Bundle::main();
    const Value* list = bundle->objectForInfoDictionaryKey("LSApplicationQueriesSchemes");
    const Value::Array* entries = list ? list->asArray() : nullptr;
    if (!entries) return false;
    for (const auto& entry : *entries)
        if (entry.isString() && lowercased(entry.stringValue()) == scheme) return true;
    return false;
}

const Value* infoValue(const Bundle& bundle, const char* key) { return bundle.objectForInfoDictionaryKey(key); }

// Returns 0 both for a missing list and for one without a known name; the caller takes 0 as "no
// answer" and goes on to its next source. Repeated names do no harm, since the bits are only or-ed
// in.
UIInterfaceOrientationMask maskFromInfoList(const Value* list) {
    const Value::Array* entries = list ? list->asArray() : nullptr;
    if (!entries) return 0;
    UIInterfaceOrientationMask mask = 0;
    for (const auto& entry : *entries) {
        if (!entry.isString()) continue;
        const auto& name = entry.stringValue();
        if (name == "UIInterfaceOrientationPortrait") mask |= UIInterfaceOrientationMaskPortrait;
        if (name == "UIInterfaceOrientationPortraitUpsideDown") mask |= UIInterfaceOrientationMaskPortraitUpsideDown;
        if (name == "UIInterfaceOrientationLandscapeLeft") mask |= UIInterfaceOrientationMaskLandscapeLeft;
        if (name == "UIInterfaceOrientationLandscapeRight") mask |= UIInterfaceOrientationMaskLandscapeRight;
    }
    return mask;
}

}  // namespace

bool UIApplication::canOpenURL(const std::string& url) const {
    const auto scheme = schemeOf(url);
    if (!scheme) return false;
    if (!isWebScheme(*scheme) && !isQueriedScheme(*scheme)) {
        Logger("platform", "UIApplication")
            .error("canOpenURL: the scheme \"" + *scheme + "\" of \"" + url +
                   "\" is not listed under LSApplicationQueriesSchemes");
        return false;
    }
    // Passing the scheme rule is not enough: an installed handler can still refuse, even an https
    // URL.
    return systemHandlesURL(url);
}

bool UIApplication::systemHandlesURL(const std::string& url) const {
    // The handler's answer is final; the scheme is looked at only when no handler is set.
    if (urlHandler_) return urlHandler_(url);
    const auto scheme = schemeOf(url);
    return scheme && isWebScheme(*scheme);
}

void UIApplication::openURL(const std::string& url, Value::Dictionary options, std::function<void(bool)> completion) {
    SONVALE_UI_ENTRY_POINT("UIApplication");
    // Recorded before the outcome is known, so openedURLs also holds requests that fail.
    opened_.push_back({url, options});
    bool ok;
    auto universal = options.find(UIApplicationOpenURLOptionUniversalLinksOnly);
    // The option given with a false value counts as if it were absent.
    if (universal != options.end() && universal->second.boolValue()) {
        const auto scheme = schemeOf(url);
        // Neither the opener nor the handler is asked on this path. Without installed claims the
        // result is false for any URL.
        ok = scheme && isWebScheme(*scheme) && universalLinkClaims_ && universalLinkClaims_(url);
    } else {
        // Opening needs no declared scheme; only asking does.
        ok = urlOpener_    ? urlOpener_(url)
             : urlHandler_ ? urlHandler_(url)
                           : (schemeOf(url) && isWebScheme(*schemeOf(url)));
    }
    // The result is settled now but delivered later, so openURL has returned to its caller before
    // the completion runs on the main queue.
    if (completion) DispatchQueue::main()->async([completion, ok] { completion(ok); });
}

UIInterfaceOrientationMask UIApplication::supportedInterfaceOrientationsForWindow(UIWindow* window) {
    // A delegate that answers has the last word: even a mask of 0 is returned as it is, without
    // trying Info.plist.
    if (delegate_ && delegate_->respondsToSupportedInterfaceOrientationsForWindow())
        return delegate_->supportedInterfaceOrientationsForWindow(*this, window);
    auto bundle = Bundle::main();
    const bool pad = UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
    UIInterfaceOrientationMask mask = 0;
    if (pad) mask = maskFromInfoList(infoValue(*bundle, "UISupportedInterfaceOrientations~ipad"));
    // Reached by phones, and by pads whose own list is missing or names no known orientation.
    if (mask == 0) mask = maskFromInfoList(infoValue(*bundle, "UISupportedInterfaceOrientations"));
    if (mask != 0) return mask;
    return pad ? UIInterfaceOrientationMaskAll : UIInterfaceOrientationMaskAllButUpsideDown;
}

UIInterfaceOrientation UIApplication::statusBarOrientation() const {
    SONVALE_UI_ENTRY_POINT("UIApplication");
    for (auto& s : scenes_)
        if (auto ws = std::dynamic_pointer_cast<UIWindowScene>(s)) return ws->interfaceOrientation();
    return UIInterfaceOrientation::Unknown;
}

void UIApplication::setProtectedDataAvailable(bool available) {
    if (available == protectedDataAvailable_) return;
    auto center = NotificationCenter::defaultCenter();
    // The two posts lie on either side of the assignment, so observers of both notifications still
    // read isProtectedDataAvailable() as true.
    if (!available) center->post(UIApplicationProtectedDataWillBecomeUnavailable, *this);
    protectedDataAvailable_ = available;
    if (available) center->post(UIApplicationProtectedDataDidBecomeAvailable, *this);
}

bool UIApplication::supportsMultipleScenes() const {
    auto bundle = Bundle::main();
    const Value* manifest = infoValue(*bundle, "UIApplicationSceneManifest");
    const Value* supports = manifest ? manifest->find("UIApplicationSupportsMultipleScenes") : nullptr;
    // The type is checked before boolValue is asked, so a value that is neither a number nor a
    // string counts as no.
    return supports && (supports->isNumber() || supports->isString()) && supports->boolValue();
}

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTask(std::string name, std::function<void()> expiration) {
    // Identifiers start at 1 and count up. reset() does not restart them, so one kept from before
    // a reset does not match a task begun after it.
    const auto id = nextTask_++;
    tasks_[id] = {std::move(name), std::move(expiration)};
    return id;
}

// Erasing an unknown or already ended identifier does nothing, so ending a task twice is harmless.
void UIApplication::endBackgroundTask(UIBackgroundTaskIdentifier id) { tasks_.erase(id); }

double UIApplication::backgroundTimeRemaining() const {
    if (state_ != UIApplicationState::Background || backgroundSince_ < 0) return DBL_MAX;
    // Entered at 100 and asked at 112, this gives 30 - 12 = 18 seconds; after 130 it stays at 0.
    return std::max(0.0, kBackgroundTimeAllowance - (Clock::current().monotonic() - backgroundSince_));
}

void UIApplication::expireTasks() {
    // Expired tasks stay in tasks_ until endBackgroundTask is called for them. The handlers run
    // later from the queue, so one that ends its own task does not change the map during this
    // loop.
    std::vector<std::function<void()>> handlers;
    for (auto& [id, task] : tasks_)
        if (task.expiration) handlers.push_back(task.expiration);
    for (auto& h : handlers) DispatchQueue::main()->async(h);
}

void UIApplication::reset() {
    scenes_.clear();
    delegate_.reset();
    protectedDataAvailable_ = true;
    universalLinkClaims_ = nullptr;
    urlHandler_ = nullptr;
    urlOpener_ = nullptr;
    delegate_.reset();
    opened_.clear();
    tasks_.clear();
    // Invalidated before it is released, so that a timer from before the reset cannot expire tasks
    // begun after it.
    if (expirationTimer_) expirationTimer_->invalidate();
    expirationTimer_.reset();
    backgroundSince_ = -1;
    state_ = UIApplicationState::Inactive;
    idleTimerDisabled_ = false;
}

UIApplication::UserActivityDelivery UIApplication::continueUserActivity(const NSUserActivity& activity) {
    // Iterates over a copy, because the delegate may connect or disconnect scenes while it handles
    // the activity.
    for (const auto& scene : std::vector<std::shared_ptr<UIScene>>(scenes_)) {
        auto sceneDelegate = scene->delegate();
        if (sceneDelegate && sceneDelegate->respondsToContinueUserActivity()) {
            sceneDelegate->sceneContinueUserActivity(*scene, activity);
            // The first scene delegate that can continue activities ends the search, and its
            // delivery counts as continued.
            return {UserActivityHandler::Scene, true};
        }
    }
    auto appDelegate = delegate();
    if (appDelegate && appDelegate->respondsToContinueUserActivity()) {
        // The application delegate can still decline: its answer goes into continued. The
        // restoration handler it receives ignores the objects passed to it.
        const bool continued = appDelegate->applicationContinueUserActivity(*this, activity, [](const auto&) {});
        return {UserActivityHandler::Application, continued};
    }
    return {};
}

void UIApplication::sceneDidConnect(const std::shared_ptr<UIScene>& scene) {
    // A scene that connects again keeps its first place, which matters to the methods that take
    // the first match.
    if (std::find(scenes_.begin(), scenes_.end(), scene) == scenes_.end()) scenes_.push_back(scene);
}

void UIApplication::sceneDidDisconnect(const UIScene* scene) {
    scenes_.erase(std::remove_if(scenes_.begin(), scenes_.end(), [&](auto& s) { return s.get() == scene; }),
                  scenes_.end());
}

// The caller passes the application state from before the scene changed. By now the scenes already
// hold their new states, so the old one cannot be worked out from them here.
void UIApplication::sceneStateDidChange(UIApplicationState before) {
    SONVALE_UI_ENTRY_POINT("UIApplication");
    using S = UISceneActivationState;
    // One active scene makes the application active, whatever the others are. One background and
    // one inactive scene give Inactive; with no scenes it is Background.
    UIApplicationState now = UIApplicationState::Background;
    bool anyInactive = false;
    for (auto& s : scenes_) {
        if (s->activationState() == S::ForegroundActive) now = UIApplicationState::Active;
        if (s->activationState() == S::ForegroundInactive) anyInactive = true;
    }
    if (now != UIApplicationState::Active && anyInactive) now = UIApplicationState::Inactive;
    if (now == before) return;
    // Stored before any post, so observers that ask for the state get the new one.
    state_ = now;
    auto center = NotificationCenter::defaultCenter();
    // The blocks below keep the order of a direct jump: Active to Background posts the resign
    // notification and then the background one; Background to Active posts the foreground one and
    // then the active one.
    if (before == UIApplicationState::Active) center->post(UIApplicationWillResignActiveNotification, *this);
    if (before == UIApplicationState::Background) {
        backgroundSince_ = -1;
        // Without this, a timer from the last stay in the background could call expiration
        // handlers while the application is in the foreground.
        if (expirationTimer_) expirationTimer_->invalidate();
        expirationTimer_.reset();
        center->post(UIApplicationWillEnterForegroundNotification, *this);
    }
    if (now == UIApplicationState::Background) {
        backgroundSince_ = Clock::current().monotonic();
        // The application holds the timer, so a strong capture in its closure would form a cycle.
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
        // Other orientations have no matching interface orientation and leave the scenes as they
        // are.
        default: return;
    }
    for (auto& s : scenes_) {
        auto ws = std::dynamic_pointer_cast<UIWindowScene>(s);
        if (!ws) continue;
        // Stands when the scene has no window or its first window has no root controller: nothing
        // then restricts the rotation.
        UIInterfaceOrientationMask supported = UIInterfaceOrientationMaskAll;
        // Only the scene's first window is asked, through the controller presented last on top of
        // its root.
        for (auto& w : ws->windows()) {
            auto top = w->rootViewController();
            while (top && top->presentedViewController()) top = top->presentedViewController();
            if (top) supported = top->supportedInterfaceOrientations();
            break;
        }
        // If the top controller supports only portrait, turning the device left gives
        // LandscapeRight, the masks share no bit, and the scene keeps its orientation.
        if (supported & maskForOrientation(io)) ws->setInterfaceOrientation(io);
    }
}

void UIApplication::deviceGeometryDidChange() {
    for (auto& s : scenes_)
        if (auto ws = std::dynamic_pointer_cast<UIWindowScene>(s)) {
            // The screen takes its new geometry first, so the scene is told of the change only
            // once the main screen is up to date.
            UIScreen::mainScreen()->resetToProfile(ws->interfaceOrientation());
            ws->screenDidChange();
        }
}

}  // namespace platform
