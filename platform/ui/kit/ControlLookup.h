#pragma once
// Finding controls by name, for the terminal's key map and for tests. A control's name is its
// accessibility identifier, else its accessibility label, else (for buttons) its current
// title. The search starts at the frontmost view (last subview first, depth first) and skips
// hidden views.

#include <memory>
#include <string>

namespace platform {

class UIControl;
class UIView;
class UIWindow;

std::string nameOfControl(const UIControl& control);
std::shared_ptr<UIControl> findControlNamed(const UIView& root, const std::string& name);
// Taps the named control at its centre through the window (hit testing included). Returns
// false when there is no such enabled control, the tap lands on another view, or the window
// takes no touches while a controller comes or goes.
bool tapControlNamed(UIWindow& window, const std::string& name);
// Whether tapControlNamed would reach the control.
bool canTapControlNamed(UIWindow& window, const std::string& name);

}  // namespace platform
