#pragma once
// A scroll step: the text reaches `position` `timeStep` seconds after the end of the previous
// scroll step, moving with `timingFunction`; `edgeFades` are faded once it is there.

#include "marquee/MarqueeStep.h"

struct ScrollStep final : MarqueeStep {
    // Where the text is: home, away (the far end of a pass) or a fraction of the away offset.
    struct Position {
        enum class Kind { partial, home, away };
        static constexpr Position home() { return {Kind::home, 0}; }
        static constexpr Position away() { return {Kind::away, 1}; }
        static constexpr Position partial(platform::CGFloat fraction) { return {Kind::partial, fraction}; }
        Kind kind = Kind::home;
        platform::CGFloat fraction = 0;
        bool operator==(const Position&) const = default;
    };

    ScrollStep(platform::CGFloat timeStep, platform::UIViewAnimationCurve timingFunction, Position position,
               EdgeFade edgeFades)
        : timeStep_(timeStep), timingFunction_(timingFunction), position_(position), edgeFades_(edgeFades) {}

    static std::shared_ptr<const ScrollStep> make(platform::CGFloat timeStep,
                                                  platform::UIViewAnimationCurve timingFunction,
                                                  Position position, EdgeFade edgeFades) {
        return std::make_shared<const ScrollStep>(timeStep, timingFunction, position, edgeFades);
    }

    platform::CGFloat timeStep() const override { return timeStep_; }
    platform::UIViewAnimationCurve timingFunction() const override { return timingFunction_; }
    Position position() const { return position_; }
    EdgeFade edgeFades() const override { return edgeFades_; }

private:
    platform::CGFloat timeStep_;
    platform::UIViewAnimationCurve timingFunction_;
    Position position_;
    EdgeFade edgeFades_;
};
