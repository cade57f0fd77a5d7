#pragma once
// Animations of the declarative layer. A state change made inside withAnimation (or a value
// watched by an .animation modifier that changes) makes the next render animate every frame,
// opacity and transform change of the affected views with Core Animation, on Clock; changes
// made under different animations in one turn each keep their own (see HostingController.h).
// Animation::defaultAnimation() is ease-in-ease-out over 0.35 s. A spring (spring()) moves as
// a mass on a spring released towards the new values, for as long as it takes to settle; its
// duration and curve are then not used.

#include <functional>
#include <optional>

#include "platform/ui/kit/UIView.h"

namespace platform::declarative {

struct Animation {
    double duration = 0.35;
    UIViewAnimationCurve curve = UIViewAnimationCurve::EaseInOut;
    bool repeatsForever = false;
    bool autoreverses = false;
    // A spring's period (seconds) and damping fraction; none for a timed curve.
    std::optional<double> springResponse;
    double springDampingFraction = 1;

    static Animation defaultAnimation() { return {}; }
    static Animation timed(double d, UIViewAnimationCurve curve) {
        Animation a;
        a.duration = d;
        a.curve = curve;
        return a;
    }
    static Animation easeInOut(double d = 0.35) { return timed(d, UIViewAnimationCurve::EaseInOut); }
    static Animation easeIn(double d = 0.35) { return timed(d, UIViewAnimationCurve::EaseIn); }
    static Animation easeOut(double d = 0.35) { return timed(d, UIViewAnimationCurve::EaseOut); }
    static Animation linear(double d = 0.35) { return timed(d, UIViewAnimationCurve::Linear); }
    // The blend duration (how a spring that interrupts another takes over its motion) is not
    // modelled: a new spring starts from where the old one was.
    static Animation spring(double response = 0.55, double dampingFraction = 0.825, double blendDuration = 0) {
        Animation a;
        a.springResponse = response;
        a.springDampingFraction = dampingFraction;
        return a;
    }
    Animation repeatForever(bool reverses = true) const {
        Animation a = *this;
        a.repeatsForever = true;
        a.autoreverses = reverses;
        return a;
    }
    bool operator==(const Animation&) const = default;
};

// Makes the view changes of `changes` with `animation` (UIView animations: its curve and duration,
// or its spring).
void animateViews(const Animation& animation, const std::function<void()>& changes);
// Runs `body` with `animation` as the current transaction's animation.
void withAnimation(const Animation& animation, const std::function<void()>& body);
// The animation of the innermost withAnimation running now, if any.
std::optional<Animation> currentTransactionAnimation();

}  // namespace platform::declarative
