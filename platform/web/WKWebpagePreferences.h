#pragma once
// Per-page preferences a configuration gives its web views by default.

namespace platform {

enum class WKContentMode : int { Recommended = 0, Mobile = 1, Desktop = 2 };

struct WKWebpagePreferences {
    // Stored only: the engine here has a single (desktop) content mode.
    WKContentMode preferredContentMode = WKContentMode::Recommended;
};

}  // namespace platform
