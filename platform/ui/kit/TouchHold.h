#pragma once
// While a controller is presented or dismissed, its window takes no touches: a touch that begins
// then reaches no view and no recognizer, neither the controller's view nor what lies under it,
// and the desktop window keeps clicks from its pages too. A transition begins a hold on its window
// and ends it when the transition ends; holds nest. Main thread only.

namespace platform {

class UIWindow;

void beginHoldingTouches(UIWindow& window);
void endHoldingTouches(UIWindow& window);
bool isHoldingTouches(const UIWindow& window);

}  // namespace platform
