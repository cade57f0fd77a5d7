/*
 * Turns an Animation into UIView animation calls and tracks nested withAnimation calls on one
 * process-wide stack, whose top is the current animation while a body runs.
 */
#include "platform/ui/declarative/Animation.h"

#include <vector>

namespace platform::declarative {

namespace {
std::vector<Animation>& stack() {
    static std::vector<Animation> s;
    return s;
}
}  // namespace

void animateViews(const Animation& a, const std::function<void()>& changes) {
    // The curve's value sits from bit 16 up in the options, as UIKit lays them out; repeat and
    // autoreverse are flags added beside it.
    UIViewAnimationOptions options = static_cast<UIViewAnimationOptions>(a.curve) << 16;
    if (a.repeatsForever) options |= UIViewAnimationOptionRepeat;
    if (a.autoreverses) options |= UIViewAnimationOptionAutoreverse;
    if (a.springResponse) UIView::animateWithSpring(*a.springResponse, a.springDampingFraction, options, changes);
    else UIView::animate(a.duration, 0, options, changes);
}

void withAnimation(const Animation& animation, const std::function<void()>& body) {
    stack().push_back(animation);
    if (body) body();
    stack().pop_back();
}

std::optional<Animation> currentTransactionAnimation() {
    if (stack().empty()) return std::nullopt;
    return stack().back();
}

}  // namespace platform::declarative
