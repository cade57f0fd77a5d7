/*
 * Hosts one ad view on the whole screen, from the check before presentation to the dismissal. make
 * builds the controller and runs setUp, which wires the close button and the observers;
 * canPresentFromViewController then decides, and presentFromViewController shows it. The
 * appearance callbacks size the ad view, fade in the close button and turn the view when the ad's
 * orientation does not match the window's. relinquishScreenWithCompletion sets a flag that tells
 * its own dismissal from one by the application or the system, for which viewDidDisappear posts
 * the dismiss notification.
 */
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"

#include <cmath>
#include <mutex>

#include "ads/core/app/GADActiveStateObservers.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADInterfaceOrientation.h"
#include "ads/core/ui/GADMainWindow.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADCloseButtonMonitor.h"
#include "ads/formats/fullscreen/GADOrientationMasks.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/render/views/GADWindowScene.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/request/signals/GADDeviceOrientationSignals.h"
#include "platform/ui/kit/UIAlertController.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"

using platform::CGRect;
using platform::CGSize;

namespace {

std::string sizeString(CGSize size) { return GADStringWithFormat("{%g, %g}", size.width, size.height); }

bool setting(const char* key) { return GADSettings::sharedInstance()->boolForKey(key); }

}  // namespace

GADFullScreenAdViewController::GADFullScreenAdViewController(std::shared_ptr<platform::UIView> adView,
                                                             std::shared_ptr<GADEventContext> context)
    : adView_(std::move(adView)), context_(std::move(context)) {}

std::shared_ptr<GADFullScreenAdViewController> GADFullScreenAdViewController::make(
    std::shared_ptr<platform::UIView> adView, std::shared_ptr<GADEventContext> context) {
    // setUp is a separate step because self() needs a shared_ptr that already owns the controller,
    // and inside the constructor there is none yet.
    auto controller = std::make_shared<GADFullScreenAdViewController>(std::move(adView), std::move(context));
    controller->setUp();
    return controller;
}

std::shared_ptr<GADFullScreenAdViewController> GADFullScreenAdViewController::self() {
    return std::static_pointer_cast<GADFullScreenAdViewController>(shared_from_this());
}

void GADFullScreenAdViewController::setUp() {
    setModalTransitionStyle(platform::UIModalTransitionStyle::CoverVertical);
    setModalPresentationStyle(static_cast<platform::UIModalPresentationStyle>(
        GADSettings::sharedInstance()->integerForKey("ad_view_controller_presentation_style")));
    auto root = view();
    root->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth | platform::UIViewAutoresizingFlexibleHeight);
    root->setOpaque(true);
    root->setBackgroundColor(platform::UIColor::black());
    root->setClipsToBounds(true);
    if (adView_) root->addSubview(adView_);

    closeButton_ = GADCloseButton::make(context_);
    addMonitor(GADCloseButtonMonitor::make(closeButton_, root));

    // The controller owns its observers, so a strong capture would form a cycle and keep it alive.
    std::weak_ptr<GADFullScreenAdViewController> weakSelf = self();
    if (adView_) {
        observers_.addObserverForName(kGADAdViewTerminateNotification, adView_, platform::OperationQueue::mainQueue(),
                                      [weakSelf](const GADNotification&) {
                                          // Only recorded here; a later
                                          // canPresentFromViewController refuses with code 17.
                                          if (auto self = weakSelf.lock()) self->webViewProcessDidTerminate_ = true;
                                      });
    }
    observers_.addObserverForName(kGADCloseButtonPressDidNotification, closeButton_, nullptr,
                                  [weakSelf](const GADNotification&) {
                                      if (auto self = weakSelf.lock()) self->handleCloseButtonPressed();
                                  });
    willDeactivateObservers_ = GADAddWillResignActiveObserver(adView_ ? adView_ : root, [weakSelf](const GADNotification&) {
        if (auto self = weakSelf.lock()) self->updateBackgroundTimeIntervalSinceBoot();
    });
    // Gives viewWillTransitionToSize a real starting value, so a first size change without a
    // rotation is not taken for one.
    lastOrientation_ = static_cast<long>(GADDeviceOrientationSignals().interfaceOrientation());
}

void GADFullScreenAdViewController::keepMonitor(std::shared_ptr<void> monitor, const std::type_info&) {
    monitors_.push_back(std::move(monitor));
}

void GADFullScreenAdViewController::handleCloseButtonPressed() { GADDismissPresenter(self()); }

void GADFullScreenAdViewController::updateBackgroundTimeIntervalSinceBoot() {
    // Stamped at each resign-active; shouldDismissOnApplicationEnteringForeground measures the
    // time away from it.
    backgroundTimeIntervalSinceBoot_ = GADSecondsSinceBoot();
}

bool GADFullScreenAdViewController::canPresentFromViewController(
    const std::shared_ptr<platform::UIViewController>& viewController, platform::Error* error) {
    // error may be null when the caller wants only the answer.
    auto fail = [error](long code, std::string message) {
        if (error) *error = GADPresentationErrorWithCode(code, std::move(message));
        return false;
    };
    if (setting("enable_present_errors") && !GADCanPresentFromViewController(viewController, error)) return false;
    if (setting("check_orientation_at_presentation") && !GADMainWindowSupportsOrientationMask(adOrientations_)) {
        return fail(17, "Ad orientation is not supported by application.");
    }
    if (webViewProcessDidTerminate_) return fail(17, "Web view content process terminated.");
    auto window = GADWindowOfViewController(viewController);
    // Without a window the size is 0 by 0, so a 320 by 480 ad with crop limits of 50 is refused
    // with code 16, while negative limits still let it pass.
    const CGSize windowSize = window ? platform::CGRectStandardize(window->frame()).size : CGSize{};
    if (!contentFitsInSize(windowSize)) {
        const CGSize content = adView_ ? adView_->intrinsicContentSize() : CGSize{};
        return fail(16, GADStringWithFormat("Ad too large for window. Ad size: %@, window size %@.", sizeString(content),
                                            sizeString(windowSize)));
    }
    return true;
}

bool GADFullScreenAdViewController::contentFitsInSize(CGSize size) const {
    if (!adView_) return true;
    CGSize content = adView_->intrinsicContentSize();
    // Until configureView gives the ad view the controller's bounds, its own frame can still hold
    // the ad's size; afterwards the frame only mirrors the screen.
    if (!viewWasConfigured_ && useAdViewFrameForContentSize_) content = adView_->frame().size;
    // Each side may exceed the space by its limit, and a negative limit skips that side. With a
    // limit of 50, a height of 480 fits in 450 (30 cropped) but not in 420 (60 cropped).
    const bool heightFits = maxCroppedHeight_ < 0 || content.height - size.height <= maxCroppedHeight_;
    const bool widthFits = maxCroppedWidth_ < 0 || content.width - size.width <= maxCroppedWidth_;
    return heightFits && widthFits;
}

bool GADFullScreenAdViewController::shouldDismissOnApplicationEnteringForeground() {
    if (std::dynamic_pointer_cast<platform::UIAlertController>(presentedViewController())) return false;
    // No recorded time or no limit means dismiss. With a limit of 30 and a stamp of 1000, a return
    // at 1020 keeps the ad and one at 1040 dismisses it.
    if (backgroundTimeIntervalSinceBoot_ <= 0 || maxBackgroundTimeIntervalWithoutDismissing_ <= 0) return true;
    return GADSecondsSinceBoot() - backgroundTimeIntervalSinceBoot_ > maxBackgroundTimeIntervalWithoutDismissing_;
}

void GADFullScreenAdViewController::presentFromViewController(
    const std::shared_ptr<platform::UIViewController>& viewController, std::function<void()> completion) {
    presented_ = true;
    GADPresentViewController(self(), viewController, std::move(completion));
}

void GADFullScreenAdViewController::relinquishScreenWithCompletion(std::function<void()> completion) {
    // Set before the dismissal starts, because viewWillDisappear reads it during that dismissal
    // and must not take it for a foreign one.
    relinquishScreenCalled_ = true;
    GADDismissViewController(self(), std::move(completion));
}

std::shared_ptr<platform::UIWindowScene> GADFullScreenAdViewController::windowScene() {
    return GADWindowSceneForViewController(self());
}

bool GADFullScreenAdViewController::shouldAutorotate() const {
    if (setting("disable_autorotate_orientation_not_supported")) {
        // With the setting on, rotation stops when the main window does not support the ad's
        // orientations, and also once closing has begun.
        if (!GADMainWindowSupportsOrientationMask(adOrientations_) || relinquishScreenCalled_) return false;
    }
    return shouldAdAutoRotate_;
}

void GADFullScreenAdViewController::setCloseButtonAnimation(unsigned long style, double duration) {
    closeButtonAnimationStyle_ = style;
    closeButtonAnimationDuration_ = duration;
}

void GADFullScreenAdViewController::setMaxCroppedSize(double width, double height) {
    maxCroppedWidth_ = width;
    maxCroppedHeight_ = height;
}

void GADFullScreenAdViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // Hidden here so that viewDidAppear can fade it in. Both methods must keep the same condition,
    // or the button would stay invisible.
    if (closeButtonAnimationStyle_ != 0 && closeButtonAnimationDuration_ > 0) closeButton_->setAlpha(0);
    if (!viewWasConfigured_) {
        viewWasConfigured_ = true;
        configureView();
    }
    viewHasAppearedAtLeastOnce_ = true;
    if (adOrientations_ != 0) forceAdOrientation();
}

void GADFullScreenAdViewController::configureView() {
    if (!adView_) return;
    adView_->setFrame(view()->bounds());
    adView_->setHidden(false);
}

void GADFullScreenAdViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (closeButtonAnimationStyle_ != 0 && closeButtonAnimationDuration_ > 0) {
        auto button = closeButton_;
        platform::UIView::transitionWithView(button, closeButtonAnimationDuration_, closeButtonAnimationStyle_,
                                             [button] { button->setAlpha(1); }, nullptr);
    }
    if (!GADIsStatusBarHidden(view())) {
        // The console hint appears once per process, while the event below is logged at each
        // appearance with a visible status bar.
        static std::once_flag once;
        std::call_once(once, [] {
            GADLogger::sharedInstance().logFeature(
                "0", "error",
                "<Zivire> Status bar could not be hidden for full screen ad. Ensure that your app is configured to allow "
                "full screen ads to control the status bar. For example, consider whether you need to set the "
                "childViewControllerForStatusBarHidden property on your ad's rootViewController.");
        });
        GADLogErrorEvent(context_, "Status bar was not hidden for full screen ad.");
    }
    setNeedsStatusBarAppearanceUpdate();
}

void GADFullScreenAdViewController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    // Being merely covered by another controller is no dismissal, and one through
    // relinquishScreenWithCompletion has its own completion. The result waits for
    // viewDidDisappear, so the notification goes out once the view is gone.
    dismissingOnItsOwn_ = isBeingDismissed() && !relinquishScreenCalled_;
}

void GADFullScreenAdViewController::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    // The application or the system dismissed the controller: the intermission must still end.
    if (std::exchange(dismissingOnItsOwn_, false)) {
        // The exchange has already cleared the flag, so a later disappearance does not announce
        // the same dismissal again.
        GADPostNotification(kGADPresenterDismissDidNotification, shared_from_this());
    }
}

void GADFullScreenAdViewController::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    // An ad view that has been moved under another parent keeps the frame it has there.
    if (adView_ && adView_->superview() == view()) adView_->setFrame(view()->bounds());
}

void GADFullScreenAdViewController::viewWillTransitionToSize(CGSize size) {
    UIViewController::viewWillTransitionToSize(size);
    const long orientation = static_cast<long>(GADInterfaceOrientationForView(view()));
    if (orientation != lastOrientation_) {
        lastOrientation_ = orientation;
        // While the view is turned, listeners get the forced orientation rather than the window's.
        viewChangedToOrientation(forcedAdOrientation_ ? forcedAdOrientation_ : orientation);
        forceAdOrientation();
    }
    // Without a crop limit on either side no window is too small, so there is nothing to check.
    if (maxCroppedWidth_ < 0 && maxCroppedHeight_ < 0) return;
    if (adView_) adView_->setFrame(CGRect{adView_->frame().origin, size});
    if (!contentFitsInSize(size)) {
        GADLogger::sharedInstance().logFeature("0", nullptr,
                                               "<Zivire> Window size has changed and is too small for the full screen ad. "
                                               "Ad should close.");
        GADDismissPresenter(self());
    }
}

void GADFullScreenAdViewController::viewChangedToOrientation(long orientation) {
    GADPostNotification(kGADPresenterOrientationChangeDidNotification, shared_from_this(),
                        platform::Value::Dictionary{{"orientation", platform::Value(static_cast<int64_t>(orientation))}});
}

void GADFullScreenAdViewController::setAdOrientations(platform::UIInterfaceOrientationMask mask) {
    // Returning on an unchanged mask avoids repeating the turn and its notification.
    if (setting("application_supports_split_screen") || mask == adOrientations_) return;
    adOrientations_ = mask;
    // An ad that has already appeared is turned at once; before that, only the orientations
    // offered to the system are chosen.
    if (viewHasAppearedAtLeastOnce_) {
        forceAdOrientation();
    } else if (!viewWasConfigured_) {
        // The exact mask is preferred. If the main window does not support it, the whole family it
        // touches is tried, landscape before portrait; if nothing matches, the previous value
        // stays.
        if (GADMainWindowSupportsOrientationMask(mask)) {
            supportedInterfaceOrientations_ = mask;
        } else if ((mask & kGADLandscapeFamilyMask) && GADMainWindowSupportsOrientationMask(kGADLandscapeFamilyMask)) {
            supportedInterfaceOrientations_ = kGADLandscapeFamilyMask;
        } else if ((mask & kGADPortraitFamilyMask) && GADMainWindowSupportsOrientationMask(kGADPortraitFamilyMask)) {
            supportedInterfaceOrientations_ = kGADPortraitFamilyMask;
        }
    }
}

// Turns the root view itself when the window's orientation is of the wrong family, instead of
// asking the system to rotate. A mask that allows both families never needs a turn.
void GADFullScreenAdViewController::forceAdOrientation() {
    const bool allowed = GADApplication::sharedInstance()->supportsMultipleScenes() || setting("force_orientation_no_multiscene");
    // Before the presentation there is no presenting controller and the call does nothing;
    // viewWillAppear makes it again.
    if (!allowed || !presentingViewController() || adOrientations_ == 0) return;
    auto root = view();
    const long current = static_cast<long>(GADInterfaceOrientationForView(root));
    const platform::UIInterfaceOrientationMask bit = GADOrientationMaskFromOrientation(current);
    const bool both = GADOrientationMaskAllowsBoth(adOrientations_);
    // An ad of one family pins the controller to the current orientation, so the system does not
    // rotate it on top of the turn made below.
    supportedInterfaceOrientations_ = both ? kGADAllOrientationsMask : bit;
    auto window = root->window();
    CGRect frame = window ? window->bounds() : root->bounds();
    const platform::UIInterfaceOrientationMask wanted =
        both ? kGADAllOrientationsMask
             : ((adOrientations_ & kGADLandscapeFamilyMask) ? kGADLandscapeFamilyMask : kGADPortraitFamilyMask);
    long forced = 0;
    int quarterTurns = 0;
    // If the families already match, the frame stays the window's bounds and no turn is chosen,
    // which also undoes an earlier one. Otherwise the sides are swapped: 390 by 844 becomes 844 by
    // 390.
    if ((wanted & bit) == 0) {
        frame = CGRect{{0, 0}, {frame.size.height, frame.size.width}};
        // A mask bit is 1 shifted by the orientation number, so 8 is orientation 3 and 16 is
        // orientation 4. The two landscape sides need opposite turns, three quarters or one, to
        // bring a portrait ad upright.
        if (bit & kGADPortraitFamilyMask) {
            quarterTurns = 1;
            forced = 3;
        } else if (bit == 16) {
            quarterTurns = 1;
            forced = 1;
        } else if (bit == 8) {
            quarterTurns = 3;
            forced = 1;
        } else {
            GADLogErrorEvent(context_, "Can't force orient ad. Unknown application interface orientation.");
            return;
        }
    }
    // 0 means the view is not turned, and viewWillTransitionToSize then reports the window's own
    // orientation.
    forcedAdOrientation_ = forced;
    platform::UIView::animate(orientationUpdateAnimationDuration_, [root, frame, quarterTurns] {
        // A view's frame is only meaningful under the identity transform, so an earlier turn is
        // removed before the new frame is set.
        root->setTransform(platform::CGAffineTransformIdentity);
        root->setFrame(frame);
        if (quarterTurns == 0) return;
        platform::CGAffineTransform transform = platform::CGAffineTransformIdentity;
        if (quarterTurns % 2 == 1) {
            // The turn is about the view's centre, which the swapped frame has put in the wrong
            // place. For an 844 by 390 frame in a 390 by 844 window, d is 422 - 195 = 227, and
            // moving by (-227, 227) takes the centre from (422, 195) to (195, 422), the middle of
            // the window.
            const double d = frame.size.width / 2 - frame.size.height / 2;
            transform = platform::CGAffineTransformMakeTranslation(-d, d);
        }
        root->setTransform(platform::CGAffineTransformRotate(transform, quarterTurns * M_PI / 2));
        root->setNeedsLayout();
    });
    viewChangedToOrientation(forced);
}
