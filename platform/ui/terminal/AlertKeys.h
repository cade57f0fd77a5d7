#pragma once
// Keys for the alert shown in front of everything: the digits 1…9 choose its enabled actions, in
// the alert's order, except those a key of the screen's own map already reaches (an "OK" with
// its own key keeps it). Alerts whose buttons no map names (a developer menu) can thus be
// answered at the terminal, and with the keyboard in the window.
// Main thread only.

#include <map>
#include <string>
#include <vector>

namespace platform {

class UIWindow;

struct AlertKey {
    char key;
    std::string title;
};

std::vector<AlertKey> alertKeys(const UIWindow& window, const std::map<char, std::string>& keyMap);
// Chooses the action the key stands for; false when the key chooses nothing now.
bool chooseAlertAction(UIWindow& window, const std::map<char, std::string>& keyMap, char key);

}  // namespace platform
