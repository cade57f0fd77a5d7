/*
 * Finds a control by name in a view tree and taps it as a touch at its centre would.
 * tapControlNamed and canTapControlNamed share one helper that does the search and all the checks,
 * so the two apply the same conditions. The helper goes through the window's own hit testing, so a
 * control that is covered at its centre counts as out of reach.
 */
#include "platform/ui/kit/ControlLookup.h"

#include <optional>

#include "platform/ui/kit/TouchHold.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIWindow.h"

namespace platform {

std::string nameOfControl(const UIControl& control) {
    if (!control.accessibilityIdentifier().empty()) return control.accessibilityIdentifier();
    if (!control.accessibilityLabel().empty()) return control.accessibilityLabel();
    if (auto* button = dynamic_cast<const UIButton*>(&control))
        if (auto title = button->currentTitle()) return *title;
    return {};
}

// Children are tried before the view itself, so a control nested in another of the same name wins.
// A hidden view rules out its whole subtree.
std::shared_ptr<UIControl> findControlNamed(const UIView& root, const std::string& name) {
    if (root.isHidden()) return nullptr;
    const auto& subs = root.subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (auto found = findControlNamed(**it, name)) return found;
    if (auto* control = dynamic_cast<const UIControl*>(&root))
        if (nameOfControl(*control) == name)
            return std::const_pointer_cast<UIControl>(std::static_pointer_cast<const UIControl>(root.sharedView()));
    return nullptr;
}

namespace {

// The named enabled control and its centre in the window, when a tap there reaches it.
std::optional<CGPoint> tapPointOfControlNamed(UIWindow& window, const std::string& name) {
    // While a controller comes or goes the window takes no touches: a tap then would be lost.
    if (isHoldingTouches(window)) return std::nullopt;
    // Only the first match counts: if it is disabled or covered, a later control of the same name
    // is not tried.
    auto control = findControlNamed(window, name);
    if (!control || !control->isEnabled()) return std::nullopt;
    const CGRect frame = control->convertRectToView(control->bounds(), nullptr);
    const CGPoint centre{CGRectGetMidX(frame), CGRectGetMidY(frame)};
    auto hit = window.hitTest(centre, nullptr);
    // The hit may be a view inside the control, such as its label; a view lying over the control
    // fails here.
    if (!hit || !hit->isDescendantOfView(control.get())) return std::nullopt;
    return centre;
}

}  // namespace

bool tapControlNamed(UIWindow& window, const std::string& name) {
    const auto centre = tapPointOfControlNamed(window, name);
    if (!centre) return false;
    window.tap(*centre);
    return true;
}

bool canTapControlNamed(UIWindow& window, const std::string& name) {
    return tapPointOfControlNamed(window, name).has_value();
}

}  // namespace platform
