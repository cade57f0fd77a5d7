#pragma once
// One step of a MarqueeLabel scroll sequence. The two kinds are ScrollStep (where the text is
// at a moment) and FadeStep (which edges are faded at a moment); a sequence is an ordered list
// of shared, immutable steps.

#include <memory>
#include <vector>

#include "marquee/EdgeFade.h"
#include "platform/ui/kit/UIView.h"

class MarqueeStep {
public:
    virtual ~MarqueeStep() = default;
    // Seconds; what it counts from depends on the kind of step.
    virtual platform::CGFloat timeStep() const = 0;
    virtual platform::UIViewAnimationCurve timingFunction() const = 0;
    virtual EdgeFade edgeFades() const = 0;
};

using MarqueeSequence = std::vector<std::shared_ptr<const MarqueeStep>>;
