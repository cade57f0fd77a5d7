#pragma once
// The keyboard's way to the ad SDK's debug menu: a two-finger hold on the banner, put down at its
// centre and lifted after the hold the menu asks for, as a developer's fingers would on a phone.
// At the terminal (and in the window, beside Control and the mouse) the key "g" does it.

#include <memory>

namespace platform {
class UIWindow;
}

namespace app {

inline constexpr char kDebugHoldKey = 'g';
inline constexpr double kDebugHoldSeconds = 2.5;

// False when no banner is shown.
bool holdBannerWithTwoFingers(const std::shared_ptr<platform::UIWindow>& window);

}  // namespace app
