#pragma once
// The responder chain and touch events. A touch is synthetic here: UIWindow creates them
// (beginTouch/moveTouch/endTouch) from test or terminal input.
//
// nextResponder(): a view controller's root view answers its controller, other views their
// superview, a controller its view's superview (or its presenting controller), a window its
// application. Main thread only.

#include <memory>
#include <set>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/util/Geometry.h"

namespace platform {

class UIView;
class UIWindow;
class UIGestureRecognizer;

enum class UITouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class UITouch {
public:
    UITouchPhase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    long tapCount() const { return tapCount_; }
    std::shared_ptr<UIView> view() const { return view_.lock(); }
    std::shared_ptr<UIWindow> window() const { return window_.lock(); }
    // In the given view's coordinates (window coordinates when null).
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;
    CGPoint locationInWindow() const { return location_; }

private:
    friend class UIWindow;
    UITouchPhase phase_ = UITouchPhase::Began;
    double timestamp_ = 0;
    long tapCount_ = 1;
    CGPoint location_{}, previous_{};
    std::weak_ptr<UIView> view_;
    std::weak_ptr<UIWindow> window_;
};

using UITouchSet = std::vector<std::shared_ptr<UITouch>>;

class UIEvent {
public:
    const UITouchSet& allTouches() const { return touches_; }
    double timestamp() const { return timestamp_; }

private:
    friend class UIWindow;
    UITouchSet touches_;
    double timestamp_ = 0;
};

class UIResponder : public Object {
public:
    virtual std::shared_ptr<UIResponder> nextResponder() const { return nullptr; }
    virtual void touchesBegan(const UITouchSet& touches, const UIEvent& event);
    virtual void touchesMoved(const UITouchSet& touches, const UIEvent& event);
    virtual void touchesEnded(const UITouchSet& touches, const UIEvent& event);
    virtual void touchesCancelled(const UITouchSet& touches, const UIEvent& event);
    virtual bool canBecomeFirstResponder() const { return false; }
};

}  // namespace platform
