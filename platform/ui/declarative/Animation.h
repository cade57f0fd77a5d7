#pragma once
// Animations of the declarative layer. A state change made inside withAnimation (or a value
// watched by an .animation modifier that changes) makes the next render animate every frame,
// opacity and transform change of the affected views with Core Animation, on Clock; changes
// made under different animations in one turn each keep their own (see HostingController.h).
// Animation::defaultAnimation() is ease-in-ease-out over 0.35 s.

#include <functional>
#include <optional>

#include "platform/ui/kit/UIView.h"

namespace platform::declarative {

struct Animation {
    double duration = 0.35;
    UIViewAnimationCurve curve = UIViewAnimationCurve::EaseInOut;
    bool repeatsForever = false;
    bool autoreverses = false;

    static Animation defaultAnimation() { return {}; }
    static Animation easeInOut(double d = 0.35) { return {d, UIViewAnimationCurve::EaseInOut}; }
    static Animation easeIn(double d = 0.35) { return {d, UIViewAnimationCurve::EaseIn}; }
    static Animation easeOut(double d = 0.35) { return {d, UIViewAnimationCurve::EaseOut}; }
    static Animation linear(double d = 0.35) { return {d, UIViewAnimationCurve::Linear}; }
    Animation repeatForever(bool reverses = true) const {
        Animation a = *this;
        a.repeatsForever = true;
        a.autoreverses = reverses;
        return a;
    }
    bool operator==(const Animation&) const = default;
};

// Runs `body` with `animation` as the current transaction's animation.
void withAnimation(const Animation& animation, const std::function<void()>& body);
// The animation of the innermost withAnimation running now, if any.
std::optional<Animation> currentTransactionAnimation();

}  // namespace platform::declarative
