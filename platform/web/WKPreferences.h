#pragma once
// Preferences of the web views made with a configuration.

namespace platform {

// How a web view that is not visible schedules its page's work.
enum class WKInactiveSchedulingPolicy : int { Suspend = 0, Throttle = 1, None = 2 };

struct WKPreferences {
    bool javaScriptEnabled = true;
    bool javaScriptCanOpenWindowsAutomatically = false;
    // Stored only: the engine here keeps every page running, whether visible or not.
    WKInactiveSchedulingPolicy inactiveSchedulingPolicy = WKInactiveSchedulingPolicy::Throttle;
};

}  // namespace platform
