#include "platform/ui/kit/TouchHold.h"

#include <memory>

#include "platform/ui/animation/CATransaction.h"
#include "platform/ui/kit/UIWindow.h"

namespace platform {
namespace {

const char kTouchHolds = 0;

// The window's count of holds, made on its first hold.
std::shared_ptr<int> holds(const UIWindow& window) { return window.associatedValue<int>(&kTouchHolds); }

}  // namespace

// The desktop window learns of a change as of any other, and then takes the clicks over pages too.
void beginHoldingTouches(UIWindow& window) {
    auto count = holds(window);
    if (!count) {
        count = std::make_shared<int>(0);
        window.setAssociatedValue(&kTouchHolds, count);
    }
    ++*count;
    CATransaction::layerDidChange();
}

void endHoldingTouches(UIWindow& window) {
    auto count = holds(window);
    if (!count || *count == 0) return;
    --*count;
    CATransaction::layerDidChange();
}

bool isHoldingTouches(const UIWindow& window) {
    auto count = holds(window);
    return count && *count > 0;
}

}  // namespace platform
