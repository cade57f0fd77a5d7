#pragma once
// The animation that moves MarqueeLabel's fade mask to its resting colours. Its class is its
// only mark: when it stops, the label applies its target colours to the mask for good.

#include <memory>

#include "platform/ui/animation/CAAnimation.h"

class GradientSetupAnimation final : public platform::CABasicAnimation {
public:
    static std::shared_ptr<GradientSetupAnimation> animationWithKeyPath(std::string keyPath) {
        auto animation = std::make_shared<GradientSetupAnimation>();
        animation->setKeyPath(std::move(keyPath));
        return animation;
    }
    std::shared_ptr<platform::CAAnimation> copy() const override {
        return std::make_shared<GradientSetupAnimation>(*this);
    }
};
