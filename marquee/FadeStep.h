#pragma once
// A fade step: `edgeFades` are faded at a moment between two scroll steps. A non-negative
// `timeStep` counts seconds after the end of the scroll step before it; a negative one counts
// seconds before the end of the scroll step after it.

#include "marquee/MarqueeStep.h"

struct FadeStep final : MarqueeStep {
    FadeStep(platform::CGFloat timeStep, platform::UIViewAnimationCurve timingFunction, EdgeFade edgeFades)
        : timeStep_(timeStep), timingFunction_(timingFunction), edgeFades_(edgeFades) {}

    static std::shared_ptr<const FadeStep> make(platform::CGFloat timeStep,
                                                platform::UIViewAnimationCurve timingFunction, EdgeFade edgeFades) {
        return std::make_shared<const FadeStep>(timeStep, timingFunction, edgeFades);
    }

    platform::CGFloat timeStep() const override { return timeStep_; }
    platform::UIViewAnimationCurve timingFunction() const override { return timingFunction_; }
    EdgeFade edgeFades() const override { return edgeFades_; }

private:
    platform::CGFloat timeStep_;
    platform::UIViewAnimationCurve timingFunction_;
    EdgeFade edgeFades_;
};
