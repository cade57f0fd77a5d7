/*
 * Keeps an MRAID creative informed of its place, exposure, screen and state, and carries out its
 * resize, orientation, unload and error actions. It stays mostly idle until the page reports MRAID
 * as loaded; didLoadMRAID() then starts a position timer, adds the expand observers and sends the
 * ready event. The state is not stored but derived from the two presenters, so these must be set
 * or cleared before a notify method runs. Events of one change are gathered by nested scopes and
 * leave together when the outermost scope ends.
 */
#include "ads/render/mraid/GADMRAIDActionMonitor.h"

#include <cmath>

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/dispatch/GADScheduler.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/settings/GADSettingsDefaultValues.h"
#include "ads/core/ui/GADInterfaceOrientation.h"
#include "ads/core/ui/GADMainWindow.h"
#include "ads/core/ui/GADVisibleRect.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/util/GADGeometryHelpers.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADCustomCloseActionMonitor.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/formats/fullscreen/GADOrientationMasks.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/monitors/GADAdCloseMonitor.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/click/GADOpenActionMonitor.h"
#include "ads/render/monitors/GADActionParameters.h"
#include "ads/render/monitors/GADClosePresenterActionMonitor.h"
#include "ads/render/mraid/GADExpandActionMonitorConfiguration.h"
#include "ads/render/mraid/GADMRAIDParameters.h"
#include "ads/render/views/GADSafeAreaInsetsCache.h"
#include "ads/render/views/GADSwappableView.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/request/load/GADAdContent.h"
#include "ads/request/signals/GADDeviceOrientationSignals.h"
#include "platform/sheets/MFMessageComposeViewController.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

using platform::CGRect;
using platform::Value;

// Standardizing keeps the reported sizes from being negative: x 10 with width -4 becomes x 6 with
// width 4.
Value::Dictionary rectParameters(CGRect rect) {
    rect = platform::CGRectStandardize(rect);
    return {{"width", Value(rect.size.width)},
            {"height", Value(rect.size.height)},
            {"x", Value(rect.origin.x)},
            {"y", Value(rect.origin.y)}};
}

// updatePosition() passes the negated origin of the usable frame, which turns window coordinates
// into coordinates of the usable area.
CGRect offsetRect(CGRect rect, double dx, double dy) { return {{rect.origin.x + dx, rect.origin.y + dy}, rect.size}; }

}  // namespace

std::shared_ptr<GADMRAIDActionMonitor> GADMRAIDActionMonitor::make(
    const std::shared_ptr<GADAdContent>& ad, const std::shared_ptr<platform::Object>& /*visibilityMessageSource*/,
    const std::shared_ptr<GADWebAdView>& webAdView, std::shared_ptr<GADExpandActionMonitorConfiguration> configuration) {
    auto monitor = std::shared_ptr<GADMRAIDActionMonitor>(new GADMRAIDActionMonitor());
    // Must be set before the observeAction() calls below, which copy it into their observers; the
    // same holds for webAdView_, the object they listen to.
    monitor->weakSelf_ = monitor;
    monitor->ad_ = ad;
    monitor->webAdView_ = webAdView;
    monitor->configuration_ = std::move(configuration);
    monitor->shouldUseCachedSafeAreaInsets_ = GADSettings::sharedInstance()->boolForKey("should_use_cached_safe_area");
    std::weak_ptr<GADMRAIDActionMonitor> weakSelf = monitor;
    auto main = platform::OperationQueue::mainQueue();
    monitor->observers_.addObserverForName(kGADMRAIDLoadedActionNotification, webAdView, main,
                                           [weakSelf](const GADNotification&) {
                                               if (auto self = weakSelf.lock()) self->didLoadMRAID();
                                           });
    monitor->observeAction(kGADMRAIDResizeActionNotification, &GADMRAIDActionMonitor::handleResizeAction);
    monitor->observeAction(kGADMRAIDSetOrientationPropertiesActionNotification,
                           &GADMRAIDActionMonitor::handleSetOrientationPropertiesAction);
    monitor->observeAction(kGADMRAIDErrorActionNotification, &GADMRAIDActionMonitor::handleErrorAction);
    monitor->observers_.addObserverForName(kGADMRAIDUnloadActionNotification, webAdView, main,
                                           [weakSelf](const GADNotification&) {
                                               if (auto self = weakSelf.lock()) self->handleUnloadAction();
                                           });
    return monitor;
}

// The last reference may be dropped on another thread, while the timer works on the main queue.
// The lambda owns the scheduler, which therefore outlives the monitor until it has been stopped.
GADMRAIDActionMonitor::~GADMRAIDActionMonitor() {
    if (auto scheduler = updatePositionScheduler_) GADRunOnMainThread([scheduler] { scheduler->stop(); });
}

// Registers a handler that needs the notice itself. The member pointer is called on a locked copy,
// so the monitor cannot go away in the middle of a handler.
void GADMRAIDActionMonitor::observeAction(const char* name, void (GADMRAIDActionMonitor::*handler)(const GADNotification&)) {
    std::weak_ptr<GADMRAIDActionMonitor> weakSelf = weakSelf_;
    observers_.addObserverForName(name, webAdView_.lock(), platform::OperationQueue::mainQueue(),
                                  [weakSelf, handler](const GADNotification& notification) {
                                      if (auto self = weakSelf.lock()) ((*self).*handler)(notification);
                                  });
}

void GADMRAIDActionMonitor::setReferenceView(const std::shared_ptr<platform::UIView>& view) {
    configuration_->setReferenceView(view);
    // Before MRAID is loaded there is nobody to tell; the ready event later sends the default
    // position with the view set here.
    if (isMRAIDAdView_) updatePosition();
}

// Runs once per monitor. The order matters: timer and observers first, then the device features,
// then a presenter known from the start, and the ready event last, so that its state is already
// right.
void GADMRAIDActionMonitor::didLoadMRAID() {
    // A second load notice would otherwise add every observer below again, and each event would
    // reach the creative twice.
    if (isMRAIDAdView_) return;
    isMRAIDAdView_ = true;
    std::weak_ptr<GADMRAIDActionMonitor> weakSelf = weakSelf_;
    updatePositionScheduler_ =
        GADScheduler::make(GADSettings::sharedInstance()->doubleForKey("mraid_position_update_interval"),
                           platform::DispatchQueue::main(), [weakSelf] {
                               auto self = weakSelf.lock();
                               // An expand on its way in takes no touches yet: its place and its
                               // state reach the creative together once it has arrived.
                               if (self && !self->expandUnderWay()) self->updatePosition();
                           });
    updatePositionScheduler_->start();

    auto webAdView = webAdView_.lock();
    auto main = platform::OperationQueue::mainQueue();
    // Without a queue the handler runs inside the post. The expand monitor posts this just before
    // presenting, so the presenter is known here before the presentation starts.
    observers_.addObserverForName(kGADAdExpandWillNotification, webAdView, nullptr,
                                  [weakSelf](const GADNotification& notification) {
                                      if (auto self = weakSelf.lock()) self->handleAdWillExpandEvent(notification);
                                  });
    observers_.addObserverForName(kGADAdExpandDidNotification, webAdView, nullptr, [weakSelf](const GADNotification&) {
        if (auto self = weakSelf.lock()) self->notifyPositionAndState();
    });
    observers_.addObserverForName(kGADAdExpandEndDidNotification, webAdView, nullptr,
                                  [weakSelf](const GADNotification& notification) {
                                      if (auto self = weakSelf.lock()) self->handleAdExpandDidEndEvent(notification);
                                  });
    observers_.addObserverForName(kGADMRAIDExpandBlockedNotification, webAdView, main,
                                  [weakSelf](const GADNotification& notification) {
                                      auto self = weakSelf.lock();
                                      if (!self) return;
                                      // Stays as it is unless the notice carries an error
                                      // dictionary with a string "description".
                                      std::string message = "Expanding ad failed.";
                                      auto error = notification.userInfo.find("error");
                                      if (error != notification.userInfo.end() && error->second.isDictionary()) {
                                          auto description = error->second.asDictionary()->find("description");
                                          if (description != error->second.asDictionary()->end() &&
                                              description->second.isString()) {
                                              message = *description->second.asString();
                                          }
                                      }
                                      self->notifyErrorWithMessage(message, "expand");
                                  });
    // The notice does not come from the web view, so the observer accepts any object.
    observers_.addObserverForName(platform::UIApplicationDidChangeStatusBarOrientationNotification,
                                  GADObserverCollection::allObjects(), main, [weakSelf](const GADNotification&) {
                                      if (auto self = weakSelf.lock()) self->notifyOrientationToCreative();
                                  });
    observers_.addObserverForName(kGADCustomCloseBlockedNotification, webAdView, main, [weakSelf](const GADNotification&) {
        if (auto self = weakSelf.lock()) {
            self->notifyErrorWithMessage("Custom close has been disabled in this ad slot.", "useCustomClose");
        }
    });

    notifyDeviceFeatures();
    // A creative that starts in a full-screen controller is expanded from its first event on,
    // because currentMRAIDState() looks at this presenter.
    if (auto presenter = configuration_->presenter()) {
        setExpandablePresenter(presenter);
        configureMRAIDCloseButtonForExpandable(presenter);
    }
    // A banner may finish loading before it is on screen. Its frames cannot be measured without a
    // window, so its ready event waits for one.
    if (configuration_->swappableView()) {
        postSDKReadyEventWhenSwappableViewAddedToWindow();
    } else {
        postSDKReadyEvent();
    }
}

// Gathers the events of one change. Scopes nest: notifyPositionAndState() raises the depth to 1,
// updatePosition() inside it to 2 and sendSDKEvent() to 3. Only the return to 0 sends the list, so
// the creative gets place and state in one dispatch. It holds a plain reference, so the monitor
// must outlive the scope.
class GADMRAIDActionMonitor::ChangeScope {
public:
    explicit ChangeScope(GADMRAIDActionMonitor& monitor) : monitor_(monitor) { ++monitor_.changeDepth_; }
    ~ChangeScope() {
        if (--monitor_.changeDepth_ == 0) monitor_.sendChange();
    }
    // A copy would lower the depth a second time for a single raise and send the change too early.
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    GADMRAIDActionMonitor& monitor_;
};

// Called outside any scope, its own scope is the outermost and the event leaves at once; inside
// one, it waits in order of arrival.
void GADMRAIDActionMonitor::sendSDKEvent(const std::string& name, Value::Dictionary parameters) {
    ChangeScope change(*this);
    changeEvents_.emplace_back(name, std::move(parameters));
}

// Runs when the depth is back at 0. The flag is cleared even if there is nothing to send or the
// web view has gone, so the next change can tell its state again.
void GADMRAIDActionMonitor::sendChange() {
    stateInChange_ = false;
    // The list is emptied before the dispatch, so events raised while it runs start a new change
    // and do not join this one.
    auto gathered = std::exchange(changeEvents_, {});
    auto webAdView = webAdView_.lock();
    if (!webAdView || gathered.empty()) return;
    std::vector<GADWebAdView::SDKEvent> events;
    for (auto& [name, parameters] : gathered) events.push_back({std::move(name), std::move(parameters)});
    webAdView->dispatchSDKEvents(events);
}

// Sends the ready event now if the banner is in a window, and otherwise at its first move into
// one.
void GADMRAIDActionMonitor::postSDKReadyEventWhenSwappableViewAddedToWindow() {
    auto swappableView = configuration_->swappableView();
    if (!swappableView) return;
    if (swappableView->window()) {
        postSDKReadyEvent();
        return;
    }
    SDKReadyObservers_ = std::make_unique<GADObserverCollection>();
    std::weak_ptr<GADMRAIDActionMonitor> weakSelf = weakSelf_;
    std::weak_ptr<GADSwappableView> weakSwappable = swappableView;
    SDKReadyObservers_->addObserverForName(kGADAdViewWindowMoveNotification, swappableView,
                                           platform::OperationQueue::mainQueue(),
                                           [weakSelf, weakSwappable](const GADNotification&) {
                                               auto self = weakSelf.lock();
                                               auto swappable = weakSwappable.lock();
                                               // A move out of a window also posts this notice,
                                               // hence the window check. The check of the
                                               // collection ignores a notice that arrives after the
                                               // ready event was sent.
                                               if (self && self->SDKReadyObservers_ && swappable && swappable->window()) {
                                                   self->postSDKReadyEvent();
                                               }
                                           });
}

// One scope holds all three steps, so the creative learns its place and state before it hears that
// it may start.
void GADMRAIDActionMonitor::postSDKReadyEvent() {
    SDKReadyObservers_.reset();
    ChangeScope change(*this);
    notifyPositionAndState();
    sendSDKEvent("onReadyEventReceived", Value::Dictionary{{"js", Value(kGADSDKRequestIdentifier)}});
}

// Only "sms" is asked of the device; the other two are fixed answers. The call goes straight to
// the page and is not part of a gathered change.
void GADMRAIDActionMonitor::notifyDeviceFeatures() {
    auto webAdView = webAdView_.lock();
    if (!webAdView) return;
    webAdView->asyncEvaluateFunction("onDeviceFeaturesReceived",
                                     Value::Dictionary{{"sms", Value(platform::MFMessageComposeViewController::canSendText())},
                                                       {"tel", Value(true)},
                                                       {"inlineVideo", Value(true)}});
}

// While the creative's view is between two parents it has no window, and the window of the
// expanded controller stands in.
std::shared_ptr<platform::UIWindow> GADMRAIDActionMonitor::currentWindow() const {
    if (auto webAdView = webAdView_.lock()) {
        if (auto window = webAdView->window()) return window;
    }
    if (auto presenter = expandablePresenter_.lock()) {
        // Asking a controller for its view would load it, so the view is read only once it exists.
        if (presenter->isViewLoaded()) return presenter->view()->window();
    }
    return nullptr;
}

// Falls back to the main window when none is given. The setting read at creation chooses between
// insets kept in the cache and the safe area measured now.
CGRect GADMRAIDActionMonitor::usableInterfaceFrameForWindow(const std::shared_ptr<platform::UIWindow>& window) const {
    std::shared_ptr<platform::UIWindow> target = window ? window : GADMainWindow();
    if (shouldUseCachedSafeAreaInsets_ && target) {
        return platform::UIEdgeInsetsInsetRect(target->frame(), GADSafeAreaInsetsCacheForWindow(target)->safeAreaInsets());
    }
    return GADSafeAreaFrameOfWindow(target);
}

CGRect GADMRAIDActionMonitor::usableFrame() const {
    // A full-screen ad has all of its controller, whose status bar is hidden: the creative is
    // told the size it really gets.
    if (auto presenter = expandablePresenter_.lock(); presenter && presenter->isViewLoaded()) {
        const auto& view = presenter->view();
        // A controller whose view is not in a window yet cannot be measured, and the general rule
        // below applies.
        if (auto window = view->window()) return view->convertRectToView(view->bounds(), window.get());
    }
    return usableInterfaceFrameForWindow(currentWindow());
}

// Gives the view's bounds in window coordinates; the caller subtracts the usable origin. The zero
// rectangle stands for "cannot be measured" and makes updatePosition() keep the last known place.
CGRect GADMRAIDActionMonitor::frameInUsableArea(const std::shared_ptr<platform::UIView>& view) const {
    if (!view) return platform::CGRectZero;
    auto window = view->window();
    if (!window) return platform::CGRectZero;
    return view->convertRectToView(view->bounds(), window.get());
}

// Measures everything anew and tells the creative only what differs from the values last sent. It
// is called by the timer and after each change of state, so it must stay cheap and quiet when
// nothing moved.
void GADMRAIDActionMonitor::updatePosition() {
    ChangeScope change(*this);
    bool placeChanged = false;
    const CGRect usable = usableFrame();
    if (!(usable == usableInterfaceFrame_)) {
        // Stored before the notice, so the next call compares with the new frame and does not send
        // the same screen information again.
        usableInterfaceFrame_ = usable;
        notifyOrientationToCreative();
    }
    auto webAdView = webAdView_.lock();
    if (!webAdView) return;
    const CGRect webFrame = frameInUsableArea(webAdView);
    if (!platform::CGRectEqualToRect(webFrame, platform::CGRectZero)) {
        // With a web frame at (0, 64) of 320 by 50 and a usable origin of (0, 20), the creative is
        // told (0, 44) and 320 by 50.
        const CGRect relative = offsetRect(webFrame, -usable.origin.x, -usable.origin.y);
        // The comparison works on rounded rectangles, so tiny layout differences do not cause an
        // event at each tick.
        if (!GADRectEqualToRectRounded(relative, creativeWebViewFrame_)) {
            creativeWebViewFrame_ = relative;
            placeChanged = true;
            sendSDKEvent("onSizeChanged", rectParameters(relative));
        }
    }
    // The default position follows the reference view, not the creative, and so can still be told
    // while the creative itself is expanded or resized.
    const CGRect referenceFrame = frameInUsableArea(configuration_->referenceView());
    if (!platform::CGRectEqualToRect(referenceFrame, platform::CGRectZero)) {
        const CGRect relative = offsetRect(referenceFrame, -usable.origin.x, -usable.origin.y);
        if (!GADRectEqualToRectRounded(relative, defaultAdFrame_)) {
            defaultAdFrame_ = relative;
            placeChanged = true;
            sendSDKEvent("onDefaultPositionReceived", rectParameters(relative));
        }
    }
    notifyExposure();
    // A place that comes with a new state (an expand or a resize being presented) goes out with
    // it, or the creative would read the old state at the new place. Only a place: while a
    // presentation still waits, a change of exposure alone would tell "expanded" at the old place.
    if (placeChanged && currentMRAIDState() != toldState_) notifyCurrentMRAIDState();
}

// Tells how much of the creative can be seen, and where. It adds to the gathered change, so inside
// updatePosition() it follows the size and default position events.
void GADMRAIDActionMonitor::notifyExposure() {
    auto webAdView = webAdView_.lock();
    if (!webAdView) return;
    // The SDK's own visibility rule: the screen and every clipping ancestor cut the creative.
    const CGRect visible = platform::CGRectStandardize(GADVisibleRectInWindow(webAdView));
    const platform::CGSize size = webAdView->bounds().size;
    const double area = size.width * size.height;
    const double visibleArea = visible.size.width * visible.size.height;
    // The share is rounded to two decimals: 320 by 20 visible of 320 by 50 is 6400 / 16000, so 40;
    // one third gives 33.33. An empty view counts as 0, which avoids dividing by zero.
    const double percentage = area > 0 ? std::round(visibleArea / area * 10000) / 100 : 0;
    // The flag lets the first exposure through even if its numbers equal the starting values of
    // the fields.
    if (exposureSent_ && percentage == exposedPercentage_ && GADRectEqualToRectRounded(visible, exposedRect_)) return;
    exposureSent_ = true;
    exposedPercentage_ = percentage;
    exposedRect_ = visible;
    Value::Dictionary parameters{{"exposedPercentage", Value(percentage)}};
    // A creative that is wholly hidden gets the percentage alone, without a rectangle.
    if (percentage > 0) parameters["visibleRectangle"] = Value(rectParameters(visible));
    sendSDKEvent(kGADMRAIDExposureChangedEvent, parameters);
}

// Sends the screen size, the largest size open to the creative and the orientation. It calls the
// page directly, so within updatePosition() this is issued before the gathered events, and the
// creative knows the new limits when its place arrives.
void GADMRAIDActionMonitor::notifyOrientationToCreative() {
    auto webAdView = webAdView_.lock();
    if (!webAdView) return;
    GADDeviceOrientationSignals signals;
    const CGRect screen = platform::CGRectStandardize(signals.standardizedOrientedScreenBounds());
    const CGRect usable = platform::CGRectStandardize(usableFrame());
    Value::Dictionary parameters{{"width", Value(screen.size.width)},
                                 {"height", Value(screen.size.height)},
                                 {"maxSizeWidth", Value(usable.size.width)},
                                 {"maxSizeHeight", Value(usable.size.height)},
                                 {"isOrientationLandscape", Value(signals.orientationLandscape())}};
    if (auto presenter = expandablePresenter_.lock()) {
        // Only an orientation forced on the presenter adds the entry, "l" for both landscapes and
        // "p" for both portraits; with any other value it is left out.
        switch (static_cast<platform::UIInterfaceOrientation>(presenter->forcedAdOrientation())) {
            case platform::UIInterfaceOrientation::LandscapeLeft:
            case platform::UIInterfaceOrientation::LandscapeRight: parameters["forcedOrientation"] = Value("l"); break;
            case platform::UIInterfaceOrientation::Portrait:
            case platform::UIInterfaceOrientation::PortraitUpsideDown: parameters["forcedOrientation"] = Value("p"); break;
            default: break;
        }
    }
    webAdView->asyncEvaluateFunction("onScreenInfoChanged", parameters);
}

// Holds back the timer alone. A direct call, such as the one after the "did" notice, still updates
// the position.
bool GADMRAIDActionMonitor::expandUnderWay() const {
    auto presenter = expandablePresenter_.lock();
    return presenter && presenter->isBeingPresented();
}

// The expanded presenter is asked first, because a creative may be expanded out of its resized
// state while both presenters are held. It is a weak pointer, so the state also falls back when
// the controller disappears.
std::string GADMRAIDActionMonitor::currentMRAIDState() const {
    if (expandablePresenter_.lock()) return kGADMRAIDStateExpanded;
    if (resizePresenter_) return kGADMRAIDStateResized;
    return kGADMRAIDStateDefault;
}

// Notes what was told, so updatePosition() can see that the state has changed since, and marks the
// current change as already carrying a state.
void GADMRAIDActionMonitor::notifyCurrentMRAIDState() {
    ChangeScope change(*this);
    toldState_ = currentMRAIDState();
    stateInChange_ = true;
    sendSDKEvent("onStateChanged", Value::Dictionary{{"state", Value(toldState_)}});
}

// Common end of a resize and an expand. The resize presenter is dropped before the notice, as the
// state would otherwise still read "resized".
void GADMRAIDActionMonitor::restoreBannerState() {
    if (auto swappableView = configuration_->swappableView()) swappableView->restoreSwappedView();
    resizePresenter_.reset();
    resizeObservers_.reset();
    notifyPositionAndState();
}

void GADMRAIDActionMonitor::notifyPositionAndState() {
    // The creative reads its place in its state listener: the place goes first.
    ChangeScope change(*this);
    updatePosition();
    // updatePosition() may already have put the state beside a new place; the flag prevents a
    // second copy. If the place did not move, the state is sent here.
    if (!stateInChange_) notifyCurrentMRAIDState();
}

// Either starts a resize or changes the one on screen. The click gate, a missing view controller
// and unusable properties are answered with an "onError"; a call without banner views or in the
// expanded state is ignored.
void GADMRAIDActionMonitor::handleResizeAction(const GADNotification& notification) {
    auto webAdView = webAdView_.lock();
    auto ad = ad_.lock();
    auto referenceView = configuration_->referenceView();
    auto swappableView = configuration_->swappableView();
    // Resizing belongs to banners: without their views there is nothing to resize.
    if (!webAdView || !ad || !referenceView || !swappableView) return;
    if (!GADClickProtectionAllowsAction(configuration_->clickProtection(),
                                        GADURLForKey(notification.userInfo, kGADActionURLKey),
                                        GADURLForKey(notification.userInfo, kGADActionSourceURLKey))) {
        notifyErrorWithMessage("Resizing an ad is not allowed until the user interacts with the ad.", "resize");
        return;
    }
    auto provider = ad->rootViewControllerProvider();
    auto topViewController = provider ? provider->topViewController() : nullptr;
    if (!topViewController) {
        notifyErrorWithMessage("Resizing is not allowed without an available view controller.", "setResizeProperties");
        return;
    }
    if (currentMRAIDState() == kGADMRAIDStateExpanded) return;

    const Value::Dictionary* given = GADActionParametersOfNotification(notification);
    const Value::Dictionary parameters = given ? *given : Value::Dictionary{};
    std::optional<GADMRAIDResizeProperties> properties = GADMRAIDResizeProperties::fromDictionary(parameters);
    // Serves only the error texts, which read "(null)" when the parameters could not be turned
    // into properties.
    const std::string description = properties ? properties->description() : std::string("(null)");

    // An ad already resized keeps its presenter and is laid out again in place, without another
    // snapshot, presentation or click record.
    if (resizePresenter_) {
        std::optional<platform::Error> refusal;
        if (properties) {
            // A refused change must not reach the creative later, at the next re-layout.
            const GADMRAIDResizeProperties previous = resizePresenter_->resizeProperties();
            // The check takes no properties and reads those of the presenter, so the new ones are
            // set first and the old ones put back if it fails.
            resizePresenter_->setResizeProperties(*properties);
            platform::Error error;
            if (resizePresenter_->canPresentFromViewController(topViewController, &error)) {
                resizePresenter_->repositionContentIfNeeded();
                resizeDidPresent(*properties);
                return;
            }
            resizePresenter_->setResizeProperties(previous);
            // An error without a domain was not filled in by the check, and the message then gives
            // no further reason.
            if (!error.domain().empty()) refusal = error;
        }
        std::string message = "Received invalid resize properties " + description + ".";
        if (refusal) message += " " + refusal->localizedDescription();
        notifyErrorWithMessage(message, "setResizeProperties");
        return;
    }
    if (!properties) {
        notifyErrorWithMessage("Received invalid resize properties " + description, "setResizeProperties");
        return;
    }

    auto presenter = GADMRAIDResizePresenter::make(webAdView, *properties, referenceView, ad->context());
    // A resized creative gets the custom close image whenever the configuration allows it, without
    // having to ask. Where it is blocked, the notice goes out on every new resize and comes back
    // as an "onError".
    if (!configuration_->customCloseBlocked()) {
        presenter->closeButton()->setUseCustomCloseImage(true);
    } else {
        GADPostNotification(kGADCustomCloseBlockedNotification, webAdView);
    }
    // Checked while the presenter is still a local variable, so a refusal leaves resizePresenter_
    // empty and the state unchanged.
    if (!presenter->canPresentFromViewController(topViewController, nullptr)) {
        notifyErrorWithMessage("Received invalid resize properties " + description, "setResizeProperties");
        return;
    }
    // Held before the presentation starts: from here the state reads "resized", and a new place
    // found on the way is sent together with it.
    resizePresenter_ = presenter;
    presenter->addMonitor(GADClosePresenterActionMonitor::make(presenter, webAdView));
    presenter->addMonitor(
        GADCustomCloseActionMonitor::make(presenter->closeButton(), webAdView, configuration_->customCloseBlocked()));
    // A picture fills the banner's place while the creative is away, except when the properties
    // are collapsible.
    if (!properties->isCollapsible()) swappableView->swapViewForImage();
    std::weak_ptr<GADMRAIDActionMonitor> weakSelf = weakSelf_;
    // The properties are copied into the callback because the optional is gone when the
    // presentation ends.
    GADPresentWithPresenter(presenter, topViewController, ad, [weakSelf, properties = *properties] {
        if (auto self = weakSelf.lock()) self->resizeDidPresent(properties);
    });
    observeResizePresenter(presenter);
    // When the setting is on, a resize is not recorded as a click. Changes to an ad already
    // resized returned above and do not reach this point.
    if (!GADSettings::sharedInstance()->boolForKey("block_click_mraid_resize")) {
        GADRecordAdClick(std::nullopt, ad, parameters);
    }
}

// Ends a new resize and a change in place alike: place and state first, then the requested size if
// the measured one is different.
void GADMRAIDActionMonitor::resizeDidPresent(const GADMRAIDResizeProperties& properties) {
    ChangeScope change(*this);
    notifyPositionAndState();
    // The requested size is news only when the frame the creative was just told differs.
    const platform::CGSize size = properties.size();
    const CGRect told{creativeWebViewFrame_.origin, size};
    // Told 300 by 250 after a request for 320 by 250, the creative gets a second "onSizeChanged"
    // with 320 by 250, without a position. Equal sizes send nothing more.
    if (GADRectEqualToRectRounded(told, creativeWebViewFrame_)) return;
    creativeWebViewFrame_ = told;
    sendSDKEvent("onSizeChanged", Value::Dictionary{{"width", Value(size.width)}, {"height", Value(size.height)}});
}

// Ties the resize to its presenter and its banner. The collection replaces that of an earlier
// resize and lives until restoreBannerState().
void GADMRAIDActionMonitor::observeResizePresenter(const std::shared_ptr<GADMRAIDResizePresenter>& presenter) {
    resizeObservers_ = std::make_unique<GADObserverCollection>();
    std::weak_ptr<GADMRAIDActionMonitor> weakSelf = weakSelf_;
    std::weak_ptr<GADMRAIDResizePresenter> weakPresenter = presenter;
    resizeObservers_->addObserverForName(kGADPresenterDismissDidNotification, presenter, nullptr,
                                         [weakSelf](const GADNotification&) {
                                             auto self = weakSelf.lock();
                                             // When an expand takes over a resized creative, the
                                             // resize presenter's dismissal must not put the view
                                             // back into the banner; the end of the expand does
                                             // that.
                                             if (self && self->currentMRAIDState() != kGADMRAIDStateExpanded) {
                                                 self->restoreBannerState();
                                             }
                                         });
    // A banner that changes its window takes the reference of the resize with it, so the resize is
    // dismissed.
    resizeObservers_->addObserverForName(kGADAdViewWindowMoveNotification, configuration_->swappableView(), nullptr,
                                         [weakPresenter](const GADNotification&) {
                                             if (auto presenter = weakPresenter.lock()) GADDismissPresenter(presenter);
                                         });
    resizeObservers_->addObserverForName(kGADPresenterDismissWillNotification, presenter, nullptr,
                                         [weakSelf, weakPresenter](const GADNotification&) {
                                             auto self = weakSelf.lock();
                                             auto presenter = weakPresenter.lock();
                                             // Only a dismissal caused by a rotation is an error
                                             // to the creative; an ordinary close passes without a
                                             // message.
                                             if (self && presenter && presenter->willDismissAfterOrientationChange()) {
                                                 self->notifyErrorWithMessage(
                                                     "Resize properties became invalid after device rotation.", "resize");
                                             }
                                         });
}

// Takes over the controller named in the notice. The close button is set up each time, but a
// presenter still alive is kept, so the state stays tied to the first one.
void GADMRAIDActionMonitor::handleAdWillExpandEvent(const GADNotification& notification) {
    auto presenter = notification.userInfoObject<GADFullScreenAdViewController>(kGADPresenterUserInfoKey);
    if (!presenter) return;
    configureMRAIDCloseButtonForExpandable(presenter);
    if (!expandablePresenter_.lock()) setExpandablePresenter(presenter);
}

void GADMRAIDActionMonitor::handleAdExpandDidEndEvent(const GADNotification& notification) {
    auto presenter = notification.userInfoObject<GADFullScreenAdViewController>(kGADPresenterUserInfoKey);
    // The end of a controller other than the held one says nothing about this creative's state and
    // is ignored.
    if (!presenter || presenter != expandablePresenter_.lock()) return;
    // Cleared first, so that restoreBannerState() finds no expanded presenter and reports the
    // state of the banner.
    setExpandablePresenter(nullptr);
    restoreBannerState();
}

// Null ends the expanded state together with its observers. Otherwise the new observers replace
// the old ones, and rotations of the earlier controller no longer reach the creative.
void GADMRAIDActionMonitor::setExpandablePresenter(const std::shared_ptr<GADFullScreenAdViewController>& presenter) {
    if (!presenter) {
        expandableObservers_.reset();
        expandablePresenter_.reset();
        return;
    }
    expandableObservers_ = std::make_unique<GADObserverCollection>();
    expandablePresenter_ = presenter;
    std::weak_ptr<GADMRAIDActionMonitor> weakSelf = weakSelf_;
    expandableObservers_->addObserverForName(kGADPresenterOrientationChangeDidNotification, presenter,
                                             platform::OperationQueue::mainQueue(), [weakSelf](const GADNotification&) {
                                                 if (auto self = weakSelf.lock()) self->notifyOrientationToCreative();
                                             });
}

void GADMRAIDActionMonitor::configureMRAIDCloseButtonForExpandable(
    const std::shared_ptr<GADFullScreenAdViewController>& presenter) {
    const auto& closeButton = presenter ? presenter->closeButton() : nullptr;
    if (!closeButton) return;
    closeButton->setPreferredPosition(0);
    closeButton->setPreferredTapSize({50, 50});
    closeButton->setEnabledOnCustomClose(true);
    // MRAID 3.0 has no custom close: the host's close region of a full-screen ad is always there.
    closeButton->setAlwaysCloses(true);
    // Posted after all the values are set, so that listeners read the finished configuration.
    GADPostNotification(kGADCloseButtonConfigurationUpdateDidNotification, closeButton);
}

// Applies only to an expanded creative; without a presenter the request is ignored.
// "forceOrientation" must be present even when changes are allowed, or the creative gets an error.
void GADMRAIDActionMonitor::handleSetOrientationPropertiesAction(const GADNotification& notification) {
    auto presenter = expandablePresenter_.lock();
    if (!presenter) return;
    const Value::Dictionary* parameters = GADActionParametersOfNotification(notification);
    std::optional<std::string> forceOrientation = GADMRAIDParameterString(parameters, "forceOrientation");
    if (!forceOrientation) {
        notifyErrorWithMessage("Received invalid orientation properties", "setOrientationProperties");
        return;
    }
    const auto current = GADInterfaceOrientationForView(webAdView_.lock());
    // Starting point is a lock to the present orientation, which remains when "none" finds no
    // narrower mask to keep.
    platform::UIInterfaceOrientationMask mask = GADOrientationMaskFromOrientation(static_cast<long>(current));
    // Permission to change wins over a forced orientation: true together with "portrait" still
    // gives the mask of all orientations.
    if (GADMRAIDParameterBool(parameters, "allowOrientationChange")) {
        mask = kGADAllOrientationsMask;
    } else if (*forceOrientation == "none") {
        const platform::UIInterfaceOrientationMask held = presenter->adOrientations();
        // "none" without permission to change keeps an existing lock, provided it is not empty and
        // does not allow both directions.
        if (held != 0 && !GADOrientationMaskAllowsBoth(held)) mask = held;
    } else {
        mask = GADInterfaceOrientationMaskFromString(*forceOrientation);
    }
    double duration = GADMRAIDParameterDouble(parameters, "animationDuration", 0.0);
    // The creative's number drives an animation: only a finite, non-negative duration is usable.
    if (!std::isfinite(duration) || duration < 0) duration = 0;
    // Set before the orientations, so that a rotation started by the new mask already uses this
    // duration.
    presenter->setOrientationUpdateAnimationDuration(duration);
    presenter->setAdOrientations(mask);
}

// Passes the page's unload on as a notice of the ad, for listeners that do not know the web view.
void GADMRAIDActionMonitor::handleUnloadAction() {
    if (auto ad = ad_.lock()) GADPostNotification(kGADMRAIDUnloadDidNotification, ad);
}

void GADMRAIDActionMonitor::handleErrorAction(const GADNotification& notification) {
    // Texts from the page: both must be there, and short enough for a log line.
    constexpr size_t kLongestText = 1024;
    const Value::Dictionary* parameters = GADActionParametersOfNotification(notification);
    const std::optional<std::string> message = GADMRAIDParameterString(parameters, "message");
    const std::optional<std::string> action = GADMRAIDParameterString(parameters, "action");
    // The limit counts bytes, and exactly 1024 still passes. A text that is missing or too long
    // drops the whole report without a log line.
    if (!message || !action || message->size() > kLongestText || action->size() > kLongestText) return;
    notifyErrorWithMessage(*message, *action);
}

// Sends the error at once, outside any gathered change, so it may overtake events that are still
// waiting. The log line is written even when the web view is gone, and without a context when the
// ad is.
void GADMRAIDActionMonitor::notifyErrorWithMessage(const std::string& message, const std::string& action) {
    if (auto webAdView = webAdView_.lock()) {
        webAdView->dispatchSDKEvent("onError", Value::Dictionary{{"message", Value(message)}, {"action", Value(action)}});
    }
    auto ad = ad_.lock();
    GADLogErrorEventWithFormat(ad ? ad->context() : nullptr, "MRAID error: %@", message);
}
