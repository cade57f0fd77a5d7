/*
 * Applies a change to a view with animations switched off, then animates the layer's opacity from
 * the alpha before the change to the alpha after it, inside one transaction.
 */
#include "platform/ui/animation/CATransaction.h"
#include "platform/ui/kit/UIView.h"

namespace platform {

void UIView::transitionWithView(const std::shared_ptr<UIView>& view, double duration, UIViewAnimationOptions options,
                                const std::function<void()>& animations, std::function<void(bool)> completion) {
    CATransaction::begin();
    // Set before the fade is added, so the transaction waits for it.
    if (completion) CATransaction::setCompletionBlock([completion] { completion(true); });
    const double before = view ? view->alpha() : 1;
    performWithoutAnimation([&] {
        if (animations) animations();
    });
    if (view && duration > 0) {
        auto fade = CABasicAnimation::animationWithKeyPath("opacity");
        fade->setFromValue(before);
        fade->setToValue(view->alpha());
        fade->setDuration(duration);
        // Bits 16 to 19 hold the curve: 2 << 16 yields 2.
        fade->setTimingFunction(timingFunctionForCurve(static_cast<UIViewAnimationCurve>((options >> 16) & 0xF)));
        view->layer()->addAnimation(fade, "transition");
    }
    CATransaction::commit();
}

}  // namespace platform
