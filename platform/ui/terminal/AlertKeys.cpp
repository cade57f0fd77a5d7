/*
 * Gives the front alert's actions digit keys and carries out the one chosen. The list is worked
 * out afresh for each key, so a digit stands for what the alert offers at that moment, not for
 * what was last displayed.
 */
#include "platform/ui/terminal/AlertKeys.h"

#include <algorithm>
#include <memory>

#include "platform/ui/kit/UIAlertController.h"
#include "platform/ui/kit/UIWindow.h"

namespace platform {

namespace {

// The alert whose view is the window's frontmost shown subview, if any.
std::shared_ptr<UIAlertController> frontAlert(const UIWindow& window) {
    const auto& views = window.subviews();
    // Runs backwards because later subviews lie in front.
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        if ((*it)->isHidden()) continue;
        // Only the first shown subview counts; if it is no alert's view, an alert behind it gets
        // no keys.
        return std::dynamic_pointer_cast<UIAlertController>((*it)->viewControllerForView());
    }
    return nullptr;
}

}  // namespace

std::vector<AlertKey> alertKeys(const UIWindow& window, const std::map<char, std::string>& keyMap) {
    std::vector<AlertKey> keys;
    auto alert = frontAlert(window);
    if (!alert) return keys;
    char next = '1';
    for (const UIAlertAction& action : alert->actions()) {
        if (next > '9') break;
        if (!action.enabled) continue;
        const bool mapped = std::any_of(keyMap.begin(), keyMap.end(),
                                        [&](const auto& entry) { return entry.second == action.title; });
        // The digit advances only for listed actions: with OK mapped, Retry and Cancel get 1 and
        // 2.
        if (!mapped) keys.push_back({next++, action.title});
    }
    return keys;
}

bool chooseAlertAction(UIWindow& window, const std::map<char, std::string>& keyMap, char key) {
    for (const AlertKey& entry : alertKeys(window, keyMap)) {
        if (entry.key != key) continue;
        auto alert = frontAlert(window);
        return alert && alert->tapActionWithTitle(entry.title);
    }
    return false;
}

}  // namespace platform
