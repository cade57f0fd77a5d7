#include "app/screens/ScreenKeys.h"

#include "app/ads/TrackingPrompt.h"
#include "app/screens/ContentView.h"
#include "app/screens/ScreenText.h"
#include "platform/ui/kit/AVRoutePickerView.h"

namespace app {

namespace {

struct Key {
    char key;
    std::string control;  // empty for the quit key
    std::string name;     // empty: the control's own text (a menu row's title, a button's)
};

// Made on each call: the OK button's name is the current bundle's text.
std::vector<Key> keys() {
    std::vector<Key> all;
    for (char digit = '1'; digit <= '9'; ++digit) all.push_back({digit, kChoicePrefix + std::string(1, digit), ""});
    all.insert(all.end(), {
                              {'p', kPlayPauseButton, "play/pause"},
                              {'m', kMenuButton, "menu"},
                              {'t', kTimerButton, "timer"},
                              {'s', kShareButton, "share"},
                              {'a', platform::kAudioOutputControl, "output"},
                              {'y', kAllowTrackingButton, ""},
                              {'d', kAskNotToTrackButton, ""},
                              {'c', kCancelTimerButton, ""},
                              {'n', "Cancel", ""},
                              {'o', localized("ok_button"), ""},
                              // The full-screen ad's close button, by the accessibility label the
                              // ad SDK gives it.
                              {'z', "Close Advertisement", "close ad"},
                              {'x', kCloseButton, "close"},
                              {kQuitKey, "", "quit"},
                          });
    return all;
}

}  // namespace

std::map<char, std::string> screenKeyMap() {
    std::map<char, std::string> map;
    for (const auto& key : keys())
        if (!key.control.empty()) map[key.key] = key.control;
    return map;
}

std::vector<platform::TerminalScreen::KeyName> screenKeyNames() {
    std::vector<platform::TerminalScreen::KeyName> names;
    for (const auto& key : keys()) names.push_back({key.key, key.name});
    return names;
}

}  // namespace app
