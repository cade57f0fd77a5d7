#pragma once
// The keys of the application's screens, at the terminal and in the window: the control each one
// taps (by the name ControlLookup finds it by) and how the terminal's key line names it.

#include <map>
#include <string>
#include <vector>

#include "platform/ui/terminal/TerminalScreen.h"

namespace app {

// The key that quits; it taps no control.
inline constexpr char kQuitKey = 'q';

std::map<char, std::string> screenKeyMap();
// In the key line's order: a sheet's choices first, then the screen's controls, then quitting.
std::vector<platform::TerminalScreen::KeyName> screenKeyNames();

}  // namespace app
