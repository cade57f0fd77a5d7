/*
 * Turns touch sequences into gesture states and runs the actions attached to them. The base class
 * keeps the touches, their centroid and the state; each subclass handler calls the base one first,
 * then measures the fresh centroid against its own start point. Success goes through setState,
 * which asks the delegate, then the arbiter, and then runs the actions, while fail() ends an
 * undecided gesture silently. Ended, Cancelled and Failed hold until reset(), which also drops the
 * arbiter, so one has to be set again for a later sequence.
 */
#include "platform/ui/kit/UIGestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/animation/CALayer.h"
#include "platform/ui/kit/UIView.h"

namespace platform {

namespace {
double distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }
constexpr double kTapSlop = 10;
// Same distance as kTapSlop, and both tests are strict: at exactly 10 points a tap is still alive
// and a pan still waits, while at 10.5 the tap fails and the pan begins.
constexpr double kPanThreshold = 10;
constexpr double kSwipeDistance = 50;
constexpr double kSwipeMaxDuration = 0.5;
}  // namespace

UIGestureRecognizer::UIGestureRecognizer(Action action) {
    // Calling an empty std::function throws, so empty actions are never stored.
    if (action) actions_.push_back(std::move(action));
}

void UIGestureRecognizer::addTarget(Action action) {
    if (action) actions_.push_back(std::move(action));
}

void UIGestureRecognizer::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Only a gesture under way is cancelled, and its actions hear of it; a recognizer still in
    // Possible just keeps that state.
    if (!enabled && (state_ == UIGestureRecognizerState::Began || state_ == UIGestureRecognizerState::Changed))
        setState(UIGestureRecognizerState::Cancelled);
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
    if (!view) return lastLocationInWindow_;
    return view->convertPointFromView(lastLocationInWindow_, nullptr);
}

bool UIGestureRecognizer::isFinished() const {
    return state_ == UIGestureRecognizerState::Ended || state_ == UIGestureRecognizerState::Cancelled ||
           state_ == UIGestureRecognizerState::Failed;
}

void UIGestureRecognizer::fail() {
    // Writes state_ directly, so no action runs. Outside Possible this does nothing, which lets
    // callers use it without checking the state first.
    if (state_ == UIGestureRecognizerState::Possible) state_ = UIGestureRecognizerState::Failed;
}

void UIGestureRecognizer::setState(UIGestureRecognizerState s) {
    using S = UIGestureRecognizerState;
    // A finished gesture ignores late changes: a swipe recognized during a move stays Ended when
    // the finger lifts.
    if (state_ == S::Failed || state_ == S::Ended || state_ == S::Cancelled) return;
    if (state_ == S::Possible && (s == S::Began || s == S::Ended)) {
        auto d = delegate();
        if (d && !d->gestureRecognizerShouldBegin(*this)) {
            state_ = S::Failed;
            return;
        }
        // Set before the arbiter runs, so that it sees this recognizer as already begun or ended.
        state_ = s;
        if (arbiter_) arbiter_(*this);
        if (state_ == S::Failed) return;
    } else {
        state_ = s;
    }
    if (s == S::Failed || s == S::Possible) return;
    // An action may release the last outside reference to this recognizer; this one keeps it alive
    // until the loop ends. It requires the recognizer to be owned by a shared_ptr.
    auto keep = shared_from_this();
    // Iterating over a copy lets an action add or remove targets without invalidating the loop;
    // such changes count from the next state change.
    auto actions = actions_;
    for (auto& a : actions) a(*this);
}

void UIGestureRecognizer::touchesBegan(const UITouchSet& touches, const UIEvent&) {
    // Touches of an earlier sequence (a tap series) are no longer part of the gesture.
    std::erase_if(touches_, [](const std::shared_ptr<UITouch>& t) {
        return t->phase() == UITouchPhase::Ended || t->phase() == UITouchPhase::Cancelled;
    });
    // A touch already held isn't added twice, as it would weigh double in the centroid.
    for (auto& t : touches)
        if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) touches_.push_back(t);
    updateLocation();
}
void UIGestureRecognizer::touchesMoved(const UITouchSet&, const UIEvent&) { updateLocation(); }
// Lifted touches stay in touches_, so the centroid doesn't jump when one of two fingers leaves:
// with touches at x 100 and 200 it remains 150.
void UIGestureRecognizer::touchesEnded(const UITouchSet&, const UIEvent&) { updateLocation(); }
void UIGestureRecognizer::updateLocation() {
    // Without touches the last location stands, and the division by n below never sees zero.
    if (touches_.empty()) return;
    CGPoint sum{};
    for (auto& t : touches_) {
        sum.x += t->locationInWindow().x;
        sum.y += t->locationInWindow().y;
    }
    const auto n = static_cast<double>(touches_.size());
    lastLocationInWindow_ = {sum.x / n, sum.y / n};
}
CGPoint UIGestureRecognizer::locationOfTouch(size_t index, const UIView* view) const {
    if (index >= touches_.size()) return {};
    return touches_[index]->locationInView(view);
}
void UIGestureRecognizer::touchesCancelled(const UITouchSet&, const UIEvent&) {
    using S = UIGestureRecognizerState;
    // Only a gesture that had begun reports the cancellation to its actions; an undecided one
    // fails quietly.
    if (state_ == S::Began || state_ == S::Changed) setState(S::Cancelled);
    else if (state_ == S::Possible) state_ = S::Failed;
}
void UIGestureRecognizer::reset() {
    // Assigned directly because setState refuses to leave a finished state.
    state_ = UIGestureRecognizerState::Possible;
    touches_.clear();
    arbiter_ = nullptr;
}

// Tap.
void UITapGestureRecognizer::touchesBegan(const UITouchSet& t, const UIEvent& e) {
    UIGestureRecognizer::touchesBegan(t, e);
    // Taken again whenever a touch lands, so the centroid's jump to include a second finger isn't
    // mistaken for movement.
    start_ = lastLocationInWindow_;
}
void UITapGestureRecognizer::touchesMoved(const UITouchSet& t, const UIEvent& e) {
    UIGestureRecognizer::touchesMoved(t, e);
    if (distance(start_, lastLocationInWindow_) > kTapSlop) fail();
}
void UITapGestureRecognizer::touchesEnded(const UITouchSet& t, const UIEvent& e) {
    UIGestureRecognizer::touchesEnded(t, e);
    if (state() != UIGestureRecognizerState::Possible) return;
    // Checked again because the release can carry a position that no move reported.
    if (distance(start_, lastLocationInWindow_) > kTapSlop) {
        fail();
        return;
    }
    // With two taps required, counts 1 and 3 leave the gesture possible, and 2 and 4 complete it.
    const long taps = t.empty() ? 1 : t.front()->tapCount();
    // Every tapsRequired-th tap of a series completes the gesture (a single-tap recognizer sees
    // each tap of a quick series); the others leave it possible for the next tap.
    if (tapsRequired_ <= 1 || taps % tapsRequired_ == 0) setState(UIGestureRecognizerStateRecognized);
}

// Long press.
void UILongPressGestureRecognizer::touchesBegan(const UITouchSet& t, const UIEvent& e) {
    UIGestureRecognizer::touchesBegan(t, e);
    start_ = lastLocationInWindow_;
    // The recognizer owns the timer, so a strong reference in the callback could keep both alive
    // in a cycle.
    std::weak_ptr<UILongPressGestureRecognizer> weak =
        std::static_pointer_cast<UILongPressGestureRecognizer>(shared_from_this());
    timer_ = Timer::scheduled(minimumPressDuration_, false, [weak](Timer&) {
        auto self = weak.lock();
        // The gesture may have failed or been cancelled while the timer was pending.
        if (self && self->state() == UIGestureRecognizerState::Possible) self->setState(UIGestureRecognizerState::Began);
    });
}
void UILongPressGestureRecognizer::touchesMoved(const UITouchSet& t, const UIEvent& e) {
    UIGestureRecognizer::touchesMoved(t, e);
    if (state() == UIGestureRecognizerState::Possible) {
        if (distance(start_, lastLocationInWindow_) > allowableMovement_) {
            if (timer_) timer_->invalidate();
            fail();
        }
    } else if (state() == UIGestureRecognizerState::Began || state() == UIGestureRecognizerState::Changed) {
        // Once the press has begun, allowableMovement_ no longer applies and every move is
        // reported.
        setState(UIGestureRecognizerState::Changed);
    }
}
void UILongPressGestureRecognizer::touchesEnded(const UITouchSet& t, const UIEvent& e) {
    UIGestureRecognizer::touchesEnded(t, e);
    if (timer_) timer_->invalidate();
    if (state() == UIGestureRecognizerState::Began || state() == UIGestureRecognizerState::Changed)
        setState(UIGestureRecognizerState::Ended);
    else
        fail();
}
void UILongPressGestureRecognizer::reset() {
    // A timer left running could begin a press with no finger down, since the state returns to
    // Possible.
    if (timer_) timer_->invalidate();
    timer_.reset();
    UIGestureRecognizer::reset();
}

// Pan.
CGPoint UIPanGestureRecognizer::translationInView(const UIView*) const {
    return {last_.x - start_.x, last_.y - start_.y};
}
void UIPanGestureRecognizer::setTranslation(CGPoint translation, const UIView*) {
    // Shifts the start so that translationInView returns the given value: with last_ at x 130 and
    // translation 0, a move to 135 then reads 5.
    start_ = {last_.x - translation.x, last_.y - translation.y};
}
CGPoint UIPanGestureRecognizer::velocityInView(const UIView*) const { return velocity_; }
void UIPanGestureRecognizer::touchesBegan(const UITouchSet& t, const UIEvent& e) {
    UIGestureRecognizer::touchesBegan(t, e);
    start_ = last_ = lastLocationInWindow_;
    velocity_ = {};
    lastTime_ = t.empty() ? CACurrentMediaTime() : t.front()->timestamp();
}
void UIPanGestureRecognizer::touchesMoved(const UITouchSet& t, const UIEvent& e) {
    UIGestureRecognizer::touchesMoved(t, e);
    const double now = t.empty() ? CACurrentMediaTime() : t.front()->timestamp();
    const double dt = now - lastTime_;
    // Needs last_ from the previous event, so it comes before the update below. 5 points in 0.01
    // seconds give 500 points per second; equal timestamps keep the former velocity.
    if (dt > 0) velocity_ = {(lastLocationInWindow_.x - last_.x) / dt, (lastLocationInWindow_.y - last_.y) / dt};
    last_ = lastLocationInWindow_;
    lastTime_ = now;
    if (state() == UIGestureRecognizerState::Possible) {
        // start_ stays put, so the first translation includes the threshold: a pan that begins at
        // 12 points reports 12.
        if (distance(start_, last_) > kPanThreshold) setState(UIGestureRecognizerState::Began);
    } else if (state() == UIGestureRecognizerState::Began || state() == UIGestureRecognizerState::Changed) {
        setState(UIGestureRecognizerState::Changed);
    }
}
void UIPanGestureRecognizer::touchesEnded(const UITouchSet& t, const UIEvent& e) {
    UIGestureRecognizer::touchesEnded(t, e);
    // velocity_ is left alone, so the Ended action reads the speed of the last move.
    last_ = lastLocationInWindow_;
    if (state() == UIGestureRecognizerState::Began || state() == UIGestureRecognizerState::Changed)
        setState(UIGestureRecognizerState::Ended);
    else
        fail();
}

// Swipe.
bool UISwipeGestureRecognizer::matches(CGPoint d) const {
    // The cross movement may be at most half the main one: 60 right and 30 down matches, 60 and 31
    // doesn't. direction_ is a bit mask, so several directions can be accepted at once.
    const double ax = std::fabs(d.x), ay = std::fabs(d.y);
    if ((direction_ & UISwipeGestureRecognizerDirectionRight) && d.x >= kSwipeDistance && ay <= ax / 2) return true;
    if ((direction_ & UISwipeGestureRecognizerDirectionLeft) && -d.x >= kSwipeDistance && ay <= ax / 2) return true;
    if ((direction_ & UISwipeGestureRecognizerDirectionDown) && d.y >= kSwipeDistance && ax <= ay / 2) return true;
    if ((direction_ & UISwipeGestureRecognizerDirectionUp) && -d.y >= kSwipeDistance && ax <= ay / 2) return true;
    return false;
}
void UISwipeGestureRecognizer::touchesBegan(const UITouchSet& t, const UIEvent& e) {
    UIGestureRecognizer::touchesBegan(t, e);
    start_ = lastLocationInWindow_;
    startTime_ = t.empty() ? CACurrentMediaTime() : t.front()->timestamp();
}
void UISwipeGestureRecognizer::touchesMoved(const UITouchSet& t, const UIEvent& e) {
    UIGestureRecognizer::touchesMoved(t, e);
    const double now = t.empty() ? CACurrentMediaTime() : t.front()->timestamp();
    if (state() != UIGestureRecognizerState::Possible) return;
    if (now - startTime_ > kSwipeMaxDuration) {
        fail();
        return;
    }
    // Recognition doesn't wait for the finger to lift.
    if (matches({lastLocationInWindow_.x - start_.x, lastLocationInWindow_.y - start_.y}))
        setState(UIGestureRecognizerStateRecognized);
}
void UISwipeGestureRecognizer::touchesEnded(const UITouchSet& t, const UIEvent& e) {
    UIGestureRecognizer::touchesEnded(t, e);
    if (state() != UIGestureRecognizerState::Possible) return;
    const double now = t.empty() ? CACurrentMediaTime() : t.front()->timestamp();
    // Catches a quick flick whose last stretch arrives only with the release.
    if (now - startTime_ <= kSwipeMaxDuration &&
        matches({lastLocationInWindow_.x - start_.x, lastLocationInWindow_.y - start_.y}))
        setState(UIGestureRecognizerStateRecognized);
    else
        fail();
}

}  // namespace platform
