#pragma once
// Gesture recognizers fed by the window's synthetic touches: tap, long press, pan and swipe.
//
// Contract:
//  - When a touch begins, the window offers it to the enabled recognizers of the hit view and
//    of each of its ancestors (innermost first) whose delegate accepts it
//    (shouldReceiveTouch). They see the touches before the view does.
//  - A recognizer leaving Possible for Began or Recognized first asks its delegate
//    (shouldBegin); a refusal makes it Failed. The first recognizer to begin or recognize wins:
//    the others of the same touch fail, unless either one's delegate allows simultaneous
//    recognition. With cancelsTouchesInView (default), the hit view then gets touchesCancelled
//    and no more touches of that sequence.
//  - Actions run synchronously on every change to Began, Changed, Recognized (Ended) and
//    Cancelled, in the order they were added.
//  - After the touch sequence ends, finished recognizers go back to Possible.
//  - A recognizer keeps every touch of the sequence it was given (numberOfTouches); its
//    location is their centroid, each touch's own is locationOfTouch.
//  - Timing uses Clock: long press waits minimumPressDuration on a main-run-loop timer; a swipe
//    must cover 50 points within 0.5 seconds, mostly along its direction; a tap fails when the
//    touch moves more than 10 points; a pan begins after 10 points of movement.
// Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/ui/kit/UIResponder.h"

namespace platform {

class UIView;

enum class UIGestureRecognizerState { Possible, Began, Changed, Ended, Cancelled, Failed };
inline constexpr UIGestureRecognizerState UIGestureRecognizerStateRecognized = UIGestureRecognizerState::Ended;

class UIGestureRecognizer;

class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer&) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, const UITouch&) { return true; }
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(UIGestureRecognizer&, UIGestureRecognizer&) {
        return false;
    }
};

class UIGestureRecognizer : public Object {
public:
    using Action = std::function<void(UIGestureRecognizer&)>;
    explicit UIGestureRecognizer(Action action = nullptr);

    void addTarget(Action action);
    void removeAllTargets() { actions_.clear(); }
    UIGestureRecognizerState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    // Disabling a recognizer in the middle of a gesture cancels it.
    void setEnabled(bool enabled);
    std::shared_ptr<UIView> view() const { return view_.lock(); }
    std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIGestureRecognizerDelegate>& d) { delegate_ = d; }
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool v) { cancelsTouchesInView_ = v; }
    // Centroid of the touches in a view (window when null).
    CGPoint locationInView(const UIView* view) const;
    size_t numberOfTouches() const { return touches_.size(); }
    // The location of one touch, in the order they began; the origin past the last one.
    CGPoint locationOfTouch(size_t index, const UIView* view) const;

    // Fed by the window.
    virtual void touchesBegan(const UITouchSet& touches, const UIEvent& event);
    virtual void touchesMoved(const UITouchSet& touches, const UIEvent& event);
    virtual void touchesEnded(const UITouchSet& touches, const UIEvent& event);
    virtual void touchesCancelled(const UITouchSet& touches, const UIEvent& event);
    virtual void reset();

    // Internal: set by UIView / UIWindow.
    void setView(const std::shared_ptr<UIView>& view) { view_ = view; }
    using Arbiter = std::function<void(UIGestureRecognizer&)>;
    void setArbiter(Arbiter arbiter) { arbiter_ = std::move(arbiter); }
    // Forces Failed (another recognizer won).
    void fail();
    bool isFinished() const;

protected:
    void setState(UIGestureRecognizerState state);
    void updateLocation();
    CGPoint lastLocationInWindow_{};
    UITouchSet touches_;

private:
    std::vector<Action> actions_;
    UIGestureRecognizerState state_ = UIGestureRecognizerState::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    std::weak_ptr<UIView> view_;
    std::weak_ptr<UIGestureRecognizerDelegate> delegate_;
    Arbiter arbiter_;
};

class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    long numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(long n) { tapsRequired_ = n; }
    void touchesBegan(const UITouchSet&, const UIEvent&) override;
    void touchesMoved(const UITouchSet&, const UIEvent&) override;
    void touchesEnded(const UITouchSet&, const UIEvent&) override;

private:
    long tapsRequired_ = 1;
    CGPoint start_{};
};

class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double s) { minimumPressDuration_ = s; }
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double m) { allowableMovement_ = m; }
    void touchesBegan(const UITouchSet&, const UIEvent&) override;
    void touchesMoved(const UITouchSet&, const UIEvent&) override;
    void touchesEnded(const UITouchSet&, const UIEvent&) override;
    void reset() override;

private:
    double minimumPressDuration_ = 0.5;
    double allowableMovement_ = 10;
    CGPoint start_{};
    std::shared_ptr<Timer> timer_;
};

class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    // Movement since the gesture began, in a view's coordinate scale (window when null).
    CGPoint translationInView(const UIView* view) const;
    void setTranslation(CGPoint translation, const UIView* view);
    // Points per second over the last movement.
    CGPoint velocityInView(const UIView* view) const;
    void touchesBegan(const UITouchSet&, const UIEvent&) override;
    void touchesMoved(const UITouchSet&, const UIEvent&) override;
    void touchesEnded(const UITouchSet&, const UIEvent&) override;

private:
    CGPoint start_{}, last_{}, velocity_{};
    double lastTime_ = 0;
};

enum UISwipeGestureRecognizerDirection : unsigned {
    UISwipeGestureRecognizerDirectionRight = 1,
    UISwipeGestureRecognizerDirectionLeft = 2,
    UISwipeGestureRecognizerDirectionUp = 4,
    UISwipeGestureRecognizerDirectionDown = 8,
};

class UISwipeGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    unsigned direction() const { return direction_; }
    void setDirection(unsigned d) { direction_ = d; }
    void touchesBegan(const UITouchSet&, const UIEvent&) override;
    void touchesMoved(const UITouchSet&, const UIEvent&) override;
    void touchesEnded(const UITouchSet&, const UIEvent&) override;

private:
    bool matches(CGPoint delta) const;
    unsigned direction_ = UISwipeGestureRecognizerDirectionRight;
    CGPoint start_{};
    double startTime_ = 0;
};

}  // namespace platform
