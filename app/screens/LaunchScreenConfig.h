#pragma once
// The launch screen's look, one process-wide instance made on first use (thread-safe). The App
// initialiser touches it first, so it exists before the first frame.

#include "platform/ui/kit/UIColor.h"

namespace app {

inline constexpr const char* kLaunchBackgroundColorText = "#a7e2e5";

class LaunchScreenConfig {
public:
    static LaunchScreenConfig& shared();

    bool useBackgroundImage = true;
    // kLaunchBackgroundColorText; black when such a text does not parse.
    platform::UIColor backgroundColor;

    // The launch screen's colour rule: the hexadecimal colour of the text, else black.
    static platform::UIColor colorFromText(const char* text);

private:
    LaunchScreenConfig();
};

}  // namespace app
