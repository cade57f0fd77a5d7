/*
 * Hosts the root controller's view with presented views above it, tracks key state and the safe
 * area, and turns touch points into events. A new touch is hit-tested and gathers the recognizers
 * of the hit view and its ancestors; each phase then goes to those recognizers before the views.
 * When a recognizer begins, the arbiter installed here fails its rivals and may cancel the touches
 * in the views. touches_, recognizers_ and viewCancelled_ describe one sequence, from the first
 * finger down to the last one up.
 */
#include "platform/ui/kit/UIWindow.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/MainThreadChecker.h"
#include "platform/ui/animation/CATransaction.h"
#include "platform/ui/kit/NSValueGeometry.h"
#include "platform/ui/kit/TouchHold.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIViewController.h"

namespace platform {

UIWindow::UIWindow(CGRect frame) : UIView(frame) { layer()->setHidden(true); }

std::shared_ptr<UIWindow> UIWindow::makeWithWindowScene(const std::shared_ptr<UIWindowScene>& scene) {
    auto w = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    // Done after construction because setWindowScene calls window(), which needs a shared_ptr that
    // already owns the object.
    w->setWindowScene(scene);
    return w;
}

std::shared_ptr<UIWindow> UIWindow::window() const {
    return std::const_pointer_cast<UIWindow>(std::static_pointer_cast<const UIWindow>(shared_from_this()));
}

void UIWindow::setWindowScene(const std::shared_ptr<UIWindowScene>& scene) {
    scene_ = scene;
    if (scene) scene->addWindow(window());
    updateSafeArea();
}

void UIWindow::setRootViewController(const std::shared_ptr<UIViewController>& controller) {
    if (controller == root_) return;
    // Checked for loading first, so replacing a controller that was never shown does not load its
    // view.
    if (root_ && root_->isViewLoaded()) root_->view()->removeFromSuperview();
    root_ = controller;
    if (root_) {
        auto v = root_->view();
        v->setFrame(bounds());
        root_->beginAppearance(true);
        // Index 0 puts the root view beneath the others, so views already presented in the window
        // stay on top.
        insertSubviewAtIndex(v, 0);
        root_->endAppearance(true);
    }
    setNeedsLayout();
}

void UIWindow::makeKeyWindow() {
    SONVALE_UI_ENTRY_POINT("UIWindow");
    // Flags change first and notifications follow, so observers find this window as the key one.
    // Resignations are posted before the new key window's notice, and a window that is key already
    // announces nothing about itself.
    std::vector<std::shared_ptr<UIWindow>> resigned;
    for (auto& w : UIApplication::sharedApplication()->windows()) {
        if (w.get() == this || !w->key_) continue;
        w->key_ = false;
        resigned.push_back(w);
    }
    const bool becameKey = !key_;
    key_ = true;
    auto center = NotificationCenter::defaultCenter();
    for (auto& w : resigned) center->post(UIWindowDidResignKeyNotification, *w);
    if (becameKey) center->post(UIWindowDidBecomeKeyNotification, *this);
}

void UIWindow::makeKeyAndVisible() {
    SONVALE_UI_ENTRY_POINT("UIWindow");
    makeKeyWindow();
    setHidden(false);
    layer()->setRenderRoot(true);
    layoutIfNeeded();
    // Commits the pending layer changes now instead of at the end of the run-loop turn.
    CATransaction::flush();
}

// An explicit override wins; otherwise the device profile is read for the scene's orientation, and
// a window without a scene has no insets.
UIEdgeInsets UIWindow::safeAreaInsets() const {
    if (safeAreaOverride_) return *safeAreaOverride_;
    auto scene = windowScene();
    if (!scene) return UIEdgeInsetsZero;
    const auto profile = UIDevice::currentDevice().profile();
    return UIInterfaceOrientationIsLandscape(scene->interfaceOrientation()) ? profile.landscapeSafeArea
                                                                            : profile.portraitSafeArea;
}

// Passing no value removes the override and returns to the insets of the scene and device.
void UIWindow::setSafeAreaInsets(std::optional<UIEdgeInsets> insets) {
    safeAreaOverride_ = insets;
    updateSafeArea();
}

Value UIWindow::valueForKey(std::string_view key) const {
    // The announced value, so that observers see the old one in willChange, the new in didChange.
    if (key == "safeAreaInsets") return valueWithUIEdgeInsets(announcedSafeArea_);
    return UIView::valueForKey(key);
}

void UIWindow::updateSafeArea() {
    const UIEdgeInsets now = safeAreaInsets();
    // Observers hear of real changes only, but the subviews are notified and layout is requested
    // either way.
    if (!(now == announcedSafeArea_)) {
        willChangeValue("safeAreaInsets");
        announcedSafeArea_ = now;
        didChangeValue("safeAreaInsets");
    }
    notifySafeAreaChangedRecursively();
    setNeedsLayout();
}

void UIWindow::layoutSubviews() {
    if (root_ && root_->isViewLoaded()) root_->view()->setFrame(bounds());
    // Direct subviews with a controller other than the root are treated as presented ones and have
    // their frames computed again.
    for (auto& s : subviews())
        if (auto vc = s->viewControllerForView(); vc && vc != root_) vc->layoutPresentedView();
}

void UIWindow::hiddenDidChange() {
    UIView::hiddenDidChange();
    NotificationCenter::defaultCenter()->post(
        isHidden() ? UIWindowDidBecomeHiddenNotification : UIWindowDidBecomeVisibleNotification, *this);
}

std::shared_ptr<UIResponder> UIWindow::nextResponder() const { return UIApplication::sharedApplication(); }

std::shared_ptr<UITouch> UIWindow::beginTouch(CGPoint point) {
    SONVALE_UI_ENTRY_POINT("UIWindow");
    auto touch = makeTouch(point);
    deliver(touch, UITouchPhase::Began);
    return touch;
}

UITouchSet UIWindow::beginTouches(const std::vector<CGPoint>& points) {
    SONVALE_UI_ENTRY_POINT("UIWindow");
    UITouchSet touches;
    for (const CGPoint& point : points) touches.push_back(makeTouch(point));
    // The touches are all created before one delivery, so recognizers see the fingers together in
    // a single event. deliver() reads the first touch, so an empty list must not reach it.
    if (!touches.empty()) deliver(touches, UITouchPhase::Began, "beginTouches");
    return touches;
}

std::shared_ptr<UITouch> UIWindow::makeTouch(CGPoint point) {
    auto touch = std::make_shared<UITouch>();
    touch->timestamp_ = CACurrentMediaTime();
    touch->location_ = touch->previous_ = point;
    touch->window_ = window();
    touch->phase_ = UITouchPhase::Began;
    // A tap counts as a repeat within 0.35 s and 10 points of the last end. After one tap at (100,
    // 100), a touch 0.2 s later at (106, 108) is exactly 10 away and gets count 2; at (107, 108)
    // it keeps its initial count. A negative lastTouchEnd_ means there is nothing to continue.
    if (lastTouchEnd_ >= 0 && touch->timestamp_ - lastTouchEnd_ <= 0.35 &&
        std::hypot(point.x - lastTouchEndPoint_.x, point.y - lastTouchEndPoint_.y) <= 10)
        touch->tapCount_ = lastTapCount_ + 1;
    // A touch made during a transition has no view, so it gathers no recognizers, yet it is still
    // tracked until it ends.
    auto hit = isHoldingTouches(*this) ? nullptr : hitTest(point, nullptr);
    touch->view_ = hit;
    if (touches_.empty()) {
        // A new sequence.
        for (auto& r : recognizers_)
            if (r->isFinished()) r->reset();
        recognizers_.clear();
        viewCancelled_ = false;
    }
    touches_.push_back(touch);
    collectRecognizers(hit, *touch);
    return touch;
}

void UIWindow::collectRecognizers(const std::shared_ptr<UIView>& hit, const UITouch& touch) {
    // Recognizers of the hit view and its ancestors, innermost first, after those the sequence
    // already has.
    for (auto v = hit; v; v = v->superview())
        for (auto& r : v->gestureRecognizers()) {
            if (!r->isEnabled()) continue;
            // A second finger on the same view must not add its recognizers twice, or each would
            // get every event twice.
            if (std::find(recognizers_.begin(), recognizers_.end(), r) != recognizers_.end()) continue;
            auto d = r->delegate();
            if (d && !d->gestureRecognizerShouldReceiveTouch(*r, touch)) continue;
            if (r->isFinished()) r->reset();
            // The recognizer keeps this closure, so a strong reference could tie the window's
            // lifetime to that of its own views.
            std::weak_ptr<UIWindow> weak = window();
            r->setArbiter([weak](UIGestureRecognizer& winner) {
                if (auto self = weak.lock()) self->recognizerDidBegin(winner);
            });
            recognizers_.push_back(r);
        }
}

void UIWindow::moveTouch(const std::shared_ptr<UITouch>& touch, CGPoint point) {
    if (!touch) return;
    touch->previous_ = touch->location_;
    touch->location_ = point;
    touch->timestamp_ = CACurrentMediaTime();
    deliver(touch, UITouchPhase::Moved);
}

void UIWindow::endTouch(const std::shared_ptr<UITouch>& touch) {
    if (!touch) return;
    touch->timestamp_ = CACurrentMediaTime();
    deliver(touch, UITouchPhase::Ended);
    // Recorded after delivery for the next touch's tap count.
    lastTouchEnd_ = touch->timestamp_;
    lastTouchEndPoint_ = touch->location_;
    lastTapCount_ = touch->tapCount_;
}

void UIWindow::cancelTouch(const std::shared_ptr<UITouch>& touch) {
    if (!touch) return;
    touch->timestamp_ = CACurrentMediaTime();
    deliver(touch, UITouchPhase::Cancelled);
    // Breaks the run of taps, so the touch after a cancelled one does not count as a repeat.
    lastTouchEnd_ = -1;
}

std::shared_ptr<UIView> UIWindow::tap(CGPoint point) {
    auto touch = beginTouch(point);
    auto hit = touch->view();
    endTouch(touch);
    return hit;
}

// Climbs to the direct subview that contains the view, then collects the visible siblings after
// it, which are drawn above. For a view inside the root with a sheet over it, the result is the
// sheet's frame. A view outside this window matches no subview and gives an empty list.
std::vector<CGRect> UIWindow::framesAbove(const UIView& view) const {
    const UIView* top = &view;
    while (top->superview() && top->superview().get() != this) top = top->superview().get();
    std::vector<CGRect> frames;
    bool above = false;
    for (const auto& sub : subviews()) {
        if (above && !sub->isHidden() && sub->alpha() >= 0.01) frames.push_back(sub->frame());
        if (sub.get() == top) above = true;
    }
    return frames;
}

void UIWindow::recognizerDidBegin(UIGestureRecognizer& winner) {
    for (auto& r : recognizers_) {
        // Rivals that have already begun are left running; those still undecided can be failed.
        if (r.get() == &winner || r->state() != UIGestureRecognizerState::Possible) continue;
        auto dw = winner.delegate();
        auto dr = r->delegate();
        // Consent from either delegate is enough for both to go on.
        const bool simultaneous = (dw && dw->gestureRecognizerShouldRecognizeSimultaneously(winner, *r)) ||
                                  (dr && dr->gestureRecognizerShouldRecognizeSimultaneously(*r, winner));
        if (!simultaneous) r->fail();
    }
    if (!winner.cancelsTouchesInView() || viewCancelled_) return;
    viewCancelled_ = true;
    // Between two touch events (a long press's timer) the views learn it at once; during one,
    // deliver() tells them after the recognizers.
    if (!delivering_) cancelTouchesInViews({});
}

void UIWindow::cancelTouchesInViews(const UITouchSet& beganTouches) {
    UIEvent event;
    event.touches_ = touches_;
    event.timestamp_ = CACurrentMediaTime();
    for (auto& t : touches_) {
        auto view = t->view();
        if (!view) continue;
        // The views have not yet heard of touches that began in this very event, so they get the
        // beginning first and each cancellation has its counterpart.
        if (std::find(beganTouches.begin(), beganTouches.end(), t) != beganTouches.end()) view->touchesBegan({t}, event);
        view->touchesCancelled({t}, event);
    }
}

void UIWindow::deliver(const std::shared_ptr<UITouch>& touch, UITouchPhase phase, const char* call) {
    deliver(UITouchSet{touch}, phase, call);
}

// Needs at least one touch. Once a recognizer has cancelled the views, they receive nothing more
// from this sequence, while the recognizers go on getting events.
void UIWindow::deliver(const UITouchSet& touches, UITouchPhase phase, const char* call) {
    MainThreadChecker::Entry entry("UIWindow", call);
    for (auto& touch : touches) touch->phase_ = phase;
    UIEvent event;
    event.touches_ = touches_;
    event.timestamp_ = touches.front()->timestamp_;
    const bool cancelledBefore = viewCancelled_;
    // A copy, because a recognizer's handler may start another touch and so alter recognizers_
    // during the loop.
    auto recognizers = recognizers_;
    delivering_ = true;
    for (auto& r : recognizers) {
        if (r->state() == UIGestureRecognizerState::Failed || r->state() == UIGestureRecognizerState::Ended ||
            r->state() == UIGestureRecognizerState::Cancelled)
            continue;
        switch (phase) {
            case UITouchPhase::Began: r->touchesBegan(touches, event); break;
            case UITouchPhase::Moved: r->touchesMoved(touches, event); break;
            case UITouchPhase::Ended: r->touchesEnded(touches, event); break;
            case UITouchPhase::Cancelled: r->touchesCancelled(touches, event); break;
            default: break;
        }
    }
    delivering_ = false;
    if (viewCancelled_ && !cancelledBefore) {
        // A recognizer took the sequence: each view loses the touches it was following.
        cancelTouchesInViews(phase == UITouchPhase::Began ? touches : UITouchSet{});
    } else if (!viewCancelled_) {
        for (auto& touch : touches) {
            auto view = touch->view();
            if (!view) continue;
            const UITouchSet one{touch};
            switch (phase) {
                case UITouchPhase::Began: view->touchesBegan(one, event); break;
                case UITouchPhase::Moved: view->touchesMoved(one, event); break;
                case UITouchPhase::Ended: view->touchesEnded(one, event); break;
                case UITouchPhase::Cancelled: view->touchesCancelled(one, event); break;
                default: break;
            }
        }
    }
    if (phase == UITouchPhase::Ended || phase == UITouchPhase::Cancelled) {
        // Removed after delivery, so the handlers could still find the ending touches in the
        // window's list.
        for (auto& touch : touches) touches_.erase(std::remove(touches_.begin(), touches_.end(), touch), touches_.end());
        if (phase == UITouchPhase::Cancelled) sequenceCancelled_ = true;
        // Recognizers are settled when the last finger is up. If one of two fingers is cancelled
        // and the other then ends normally, sequenceCancelled_ still fails the undecided ones at
        // that point.
        if (!touches_.empty()) return;
        for (auto& r : recognizers_) {
            using S = UIGestureRecognizerState;
            if (sequenceCancelled_ && r->state() == S::Possible) r->fail();
            if (r->isFinished()) r->reset();
        }
        sequenceCancelled_ = false;
    }
}

}  // namespace platform
