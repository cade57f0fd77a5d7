/*
 * Nests the creative in two transparent views: a square pivot view on the window, and in it a crop
 * view covering the window's usable area. Presenting puts the pivot on the window, computes all
 * frames from there, slides the tree in and then checks the frame again; an orientation change
 * repeats the frame computation and the check. The close button, a window move notice and a frame
 * that no longer fits all end in dismissSelf. relinquishScreenWithCompletion sets the flag that
 * turns later dismissal requests and layouts into no-ops, then fades the tree out.
 */
#include "ads/render/mraid/GADMRAIDResizePresenter.h"

#include <algorithm>

#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADInterfaceOrientation.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADCloseButtonMonitor.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/formats/fullscreen/GADIntermission.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/render/views/GADSafeAreaInsetsCache.h"
#include "ads/render/views/GADView.h"
#include "ads/request/signals/GADDeviceOrientationSignals.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

using platform::CGRect;
using platform::CGSize;

// Whole numbers print without decimals, so 320 by 50 becomes "{320, 50}".
std::string sizeString(CGSize size) { return GADStringWithFormat("{%g, %g}", size.width, size.height); }

CGSize closeRegionSize() { return {kGADMRAIDCloseRegionSide, kGADMRAIDCloseRegionSide}; }

platform::CGPoint centerOf(CGRect rect) { return {platform::CGRectGetMidX(rect), platform::CGRectGetMidY(rect)}; }

}  // namespace

std::shared_ptr<GADMRAIDResizePresenter> GADMRAIDResizePresenter::make(std::shared_ptr<platform::UIView> contentView,
                                                                       const GADMRAIDResizeProperties& properties,
                                                                       std::shared_ptr<platform::UIView> referenceView,
                                                                       std::shared_ptr<GADEventContext> context) {
    auto presenter = std::make_shared<GADMRAIDResizePresenter>(std::move(contentView), properties,
                                                               std::move(referenceView), std::move(context));
    // The action is attached here and not in the constructor because a weak pointer can be taken
    // only once a shared pointer owns the presenter. It must be weak: the presenter owns the
    // button and the button keeps the action, so a strong capture would keep both alive for good.
    std::weak_ptr<GADMRAIDResizePresenter> weakSelf = presenter;
    presenter->closeButton_->addAction(platform::UIControlEventTouchUpInside, [weakSelf](platform::UIControl&) {
        if (auto self = weakSelf.lock()) self->dismissSelf();
    });
    return presenter;
}

GADMRAIDResizePresenter::GADMRAIDResizePresenter(std::shared_ptr<platform::UIView> contentView,
                                                 const GADMRAIDResizeProperties& properties,
                                                 std::shared_ptr<platform::UIView> referenceView,
                                                 std::shared_ptr<GADEventContext> context)
    : contentView_(std::move(contentView)),
      referenceView_(std::move(referenceView)),
      context_(std::move(context)),
      resizeProperties_(properties) {
    closeButton_ = GADCloseButton::make(context_);
    closeButton_->setEnabledOnCustomClose(true);
    const CGRect screen = platform::CGRectStandardize(GADOrientedMainScreenBounds());
    // The longer screen side is used both ways, so the pivot view spans the screen in portrait and
    // landscape without being resized. A 390 x 844 screen gives an 844 x 844 square.
    const double side = std::max(screen.size.width, screen.size.height);
    pivotView_ = std::make_shared<GADUnclickableView>(CGRect{{0, 0}, {side, side}}, context_);
    pivotView_->setOpaque(false);
    pivotView_->setBackgroundColor(platform::UIColor::clear());
    // The crop view starts empty because its frame depends on the window, which is known only when
    // presenting.
    cropView_ = std::make_shared<GADUnclickableView>(platform::CGRectZero, context_);
    pivotView_->addSubview(cropView_);
}

std::shared_ptr<GADMRAIDResizePresenter> GADMRAIDResizePresenter::self() {
    // Needs a shared pointer that already owns the object, so this must not be called from the
    // constructor.
    return std::static_pointer_cast<GADMRAIDResizePresenter>(shared_from_this());
}

void GADMRAIDResizePresenter::keepMonitor(std::shared_ptr<void> monitor, const std::type_info&) {
    // The monitors are only kept alive here, for as long as the presenter lives; their type plays
    // no part.
    monitors_.push_back(std::move(monitor));
}

bool GADMRAIDResizePresenter::canPresentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                                                           platform::Error* error) {
    auto fail = [error](long code, std::string message) {
        if (error) *error = GADPresentationErrorWithCode(code, std::move(message));
        return false;
    };
    // An active intermission blocks only a collapsible resize, and only while the setting is on.
    if (GADSettings::sharedInstance()->boolForKey("mraid_resize_check_intermission") &&
        GADIntermission::sharedInstance()->active() && resizeProperties_.isCollapsible()) {
        return fail(17, kGADMRAIDIntermissionErrorMessage);
    }
    const CGRect frame = resizeProperties_.frame();
    auto window = viewController ? viewController->view()->window() : nullptr;
    // Without a window or a reference view the bounds stay empty, so a frame with a real width and
    // height cannot fit and the call fails with code 16.
    CGRect bounds = platform::CGRectZero;
    // The requested frame is relative to the reference view, so the window is converted into that
    // view's coordinates before the two are compared. For a banner at (0, 700) in a 390 x 844
    // window the bounds become (0, -700) with size 390 x 844.
    if (window && referenceView_) bounds = referenceView_->convertRectFromView(window->frame(), window.get());
    const bool allowOffscreen = resizeProperties_.allowOffscreen();
    const long position = resizeProperties_.customClosePosition();
    if (GADMRAIDResizeProperties::isContentFrameValid(frame, bounds, allowOffscreen, position)) return true;
    // A frame that sticks out is still accepted if moving it makes it fit, because contentFrame
    // makes the same kind of move at layout. With bounds from 0 to 390, a frame at x 200 and 300
    // wide ends at 500, so it moves left by 110 to x 90. The bounds here are the whole window
    // while the layout works in the usable area, which is why the frame is checked again after
    // presenting.
    if (!allowOffscreen &&
        GADMRAIDResizeProperties::isContentFrameValid(GADMRAIDFrameMovedIntoBounds(frame, bounds), bounds, false, position)) {
        return true;
    }
    return fail(16, GADStringWithFormat("Ad too large for window. Ad size: %@, window size %@.",
                                        sizeString(resizeProperties_.size()),
                                        sizeString(platform::CGRectStandardize(bounds).size)));
}

void GADMRAIDResizePresenter::presentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                                                        std::function<void()> completion) {
    auto window = viewController ? viewController->view()->window() : nullptr;
    if (!window) {
        GADLogErrorEventWithFormat(context_,
                                   "Cannot present resized view from a view controller with no window. View controller: %@",
                                   viewController ? viewController->className() : std::string("(null)"));
        // The completion still runs when there is no window, but in a later main-queue turn, so
        // the caller is not called back from inside its own call. The dismissal waits one turn
        // more, so it comes after the completion.
        std::weak_ptr<GADMRAIDResizePresenter> weakSelf = self();
        platform::DispatchQueue::main()->async([weakSelf, completion = std::move(completion)] {
            if (completion) completion();
            platform::DispatchQueue::main()->async([weakSelf] {
                if (auto self = weakSelf.lock()) self->dismissSelf();
            });
        });
        return;
    }
    // The pivot view has to be on the window before the views are composed, since the usable area,
    // the orientation and the coordinate conversion are all read through its window.
    window->addSubview(pivotView_);
    std::weak_ptr<GADMRAIDResizePresenter> weakSelf = self();
    observers_.addObserverForName(kGADAdViewWindowMoveNotification, pivotView_, nullptr, [weakSelf](const GADNotification&) {
        if (auto self = weakSelf.lock()) self->dismissSelf();
    });
    composeTransparentInterstitialViewsForPresentation();
    animateTransparentInterstitialPresentationWithCompletionHandler(
        [weakSelf, completion = std::move(completion)](bool) {
            // The caller's completion comes first and runs even if the presenter is gone; only
            // then may the re-check ask for a dismissal.
            if (completion) completion();
            if (auto self = weakSelf.lock()) self->repositionContentIfNeeded();
        });
}

void GADMRAIDResizePresenter::composeTransparentInterstitialViewsForPresentation() {
    const CGRect usable = GADSafeAreaFrameOfWindow(pivotView_->window());
    const CGSize pivotSize = pivotView_->bounds().size;
    // Centres the square on the usable area, so it may reach past the window's edges. With a
    // usable area at (0, 44) of 390 x 756 and an 844 square, the centre is (195, 422) and the
    // origin (-227, 0).
    pivotView_->setFrame({{platform::CGRectGetMidX(usable) - pivotSize.width / 2,
                           platform::CGRectGetMidY(usable) - pivotSize.height / 2},
                          pivotSize});
    const platform::UIInterfaceOrientation orientation = GADInterfaceOrientationForView(pivotView_);
    cropView_->setFrame(cropViewFrameForOrientation(orientation));
    // Every frame of the content view is set explicitly from here on; automatic resizing would
    // shift it as well when the crop view changes size.
    contentView_->setAutoresizingMask(platform::UIViewAutoresizingNone);
    // Adding the view here takes it out of its former superview. It comes before the frame is set
    // because contentFrame answers in crop view coordinates.
    cropView_->addSubview(contentView_);
    contentView_->setFrame(contentFrame());
    // Must follow the content frame, since the button is placed within the content view's bounds.
    placeCloseButton();
    contentView_->addSubview(closeButton_);
    pivotView_->setTransform(platform::CGAffineTransformIdentity);
    didChangeToOrientation(orientation);
    std::weak_ptr<GADMRAIDResizePresenter> weakSelf = self();
    observers_.addObserverForName(platform::UIApplicationDidChangeStatusBarOrientationNotification,
                                  GADObserverCollection::allObjects(), platform::OperationQueue::mainQueue(),
                                  [weakSelf](const GADNotification&) {
                                      if (auto self = weakSelf.lock()) self->handleOrientationChangeEvent();
                                  });
}

void GADMRAIDResizePresenter::animateTransparentInterstitialPresentationWithCompletionHandler(
    std::function<void(bool finished)> completion) {
    // Starts one usable height lower and slides up to the composed position: a centre at y 422
    // with a height of 756 starts at y 1178. The final centre is saved before the shift, so the
    // animation ends exactly where the layout put the view.
    const CGRect usable = GADSafeAreaFrameOfWindow(pivotView_->window());
    const platform::CGPoint center = pivotView_->center();
    pivotView_->setCenter({center.x, center.y + usable.size.height});
    auto pivot = pivotView_;
    platform::UIView::animate(GADSettings::sharedInstance()->doubleForKey("mraid_resize_animation_duration"),
                              [pivot, center] { pivot->setCenter(center); }, std::move(completion));
}

void GADMRAIDResizePresenter::placeCloseButton() {
    const long position = resizeProperties_.customClosePosition();
    closeButton_->setFrame(GADCloseRegionFrameForPosition(position, closeRegionSize(), contentView_->bounds()));
    closeButton_->setAutoresizingMask(GADCloseRegionAutoresizingMask(position));
}

// Without a reference view the requested frame is taken as crop view coordinates already. As an
// example, a 300 high frame that converts to y 706 in a 756 high crop view ends at 1006, so it
// moves up by 250 to y 456; with off-screen allowed it would stay at 706.
CGRect GADMRAIDResizePresenter::contentFrame() const {
    CGRect frame = resizeProperties_.frame();
    if (referenceView_) frame = referenceView_->convertRectToView(frame, cropView_.get());
    if (!resizeProperties_.allowOffscreen()) frame = GADMRAIDFrameMovedIntoBounds(frame, cropView_->bounds());
    return frame;
}

// Centres the usable area within the pivot view, which itself is centred on that area, so the crop
// view lands exactly over it. For an 844 square and a 390 x 756 area the origin is (227, 44),
// which with the pivot at (-227, 0) is (0, 44) in the window.
CGRect GADMRAIDResizePresenter::cropViewFrameForOrientation(platform::UIInterfaceOrientation) const {
    const CGSize usable = platform::CGRectStandardize(GADSafeAreaFrameOfWindow(pivotView_->window())).size;
    const CGSize pivot = pivotView_->bounds().size;
    return {{(pivot.width - usable.width) / 2, (pivot.height - usable.height) / 2}, usable};
}

void GADMRAIDResizePresenter::repositionContentIfNeeded() {
    if (relinquishCalled_) return;
    contentView_->setFrame(contentFrame());
    placeCloseButton();
    // Moving cannot save a frame larger than the crop view: 400 wide in 390 is still cut by 10, so
    // the creative is dismissed. With off-screen allowed, the same happens once the close region
    // is no longer fully inside.
    if (GADMRAIDResizeProperties::isContentFrameValid(contentView_->frame(), cropView_->bounds(),
                                                      resizeProperties_.allowOffscreen(),
                                                      resizeProperties_.customClosePosition())) {
        return;
    }
    // Set at once although the dismissal is queued, so that code running in between can already
    // see that it is coming.
    willDismissAfterOrientationChange_ = true;
    std::weak_ptr<GADMRAIDResizePresenter> weakSelf = self();
    platform::OperationQueue::mainQueue()->addOperation([weakSelf] {
        if (auto self = weakSelf.lock()) self->dismissSelf();
    });
}

void GADMRAIDResizePresenter::handleOrientationChangeEvent() {
    // The usable area and orientation are read through the window, so there is nothing to lay out
    // without one.
    if (relinquishCalled_ || !pivotView_->window()) return;
    const CGRect usable = GADSafeAreaFrameOfWindow(pivotView_->window());
    const platform::UIInterfaceOrientation orientation = GADInterfaceOrientationForView(pivotView_);
    const CGRect cropFrame = cropViewFrameForOrientation(orientation);
    // The animation block holds just the two views and the frames computed beforehand, so it does
    // not need the presenter to be alive.
    auto pivot = pivotView_;
    auto crop = cropView_;
    std::weak_ptr<GADMRAIDResizePresenter> weakSelf = self();
    platform::UIView::animate(
        GADSettings::sharedInstance()->doubleForKey("resize_orientation_animation_duration"),
        [pivot, crop, cropFrame, usable] {
            crop->setFrame(cropFrame);
            pivot->setCenter(centerOf(usable));
            pivot->setTransform(platform::CGAffineTransformIdentity);
        },
        [weakSelf, orientation](bool) {
            auto self = weakSelf.lock();
            if (!self) return;
            // The re-check comes before the notification, so an observer that reads
            // willDismissAfterOrientationChange gets the result for the new orientation.
            self->repositionContentIfNeeded();
            self->didChangeToOrientation(orientation);
        });
}

void GADMRAIDResizePresenter::didChangeToOrientation(platform::UIInterfaceOrientation orientation) {
    GADPostNotification(kGADPresenterOrientationChangeDidNotification, self(),
                        platform::Value::Dictionary{{"orientation", platform::Value(static_cast<int64_t>(orientation))}});
}

void GADMRAIDResizePresenter::dismissSelf() {
    // Removing the pivot view during a dismissal asks for one again; there is nothing left to do.
    if (relinquishCalled_) return;
    GADDismissPresenter(self());
}

void GADMRAIDResizePresenter::relinquishScreenWithCompletion(std::function<void()> completion) {
    // Set before the fade starts, so a rotation during the fade does not move the views.
    relinquishCalled_ = true;
    // A strong pointer on purpose: the presenter has to live until the views are removed and the
    // completion has run.
    auto self = this->self();
    platform::UIView::animate(0.2, [pivot = pivotView_] { pivot->setAlpha(0); },
                              [self, completion = std::move(completion)](bool) {
                                  self->pivotView_->removeFromSuperview();
                                  // The button sits on the content view, not on the pivot view, so
                                  // it would otherwise stay on the creative after the pivot is
                                  // gone.
                                  self->closeButton_->removeFromSuperview();
                                  if (completion) completion();
                              });
}

std::shared_ptr<platform::UIWindowScene> GADMRAIDResizePresenter::windowScene() {
    auto window = pivotView_->window();
    return window ? window->windowScene() : nullptr;
}
