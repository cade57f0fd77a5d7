#pragma once
// Reports UI calls made off the main thread, the way the phone's debug tooling does: the UI is
// main-thread only, and a call from another thread is a bug even when it happens to work.
//
// The UI's entry points (view hierarchy and geometry, layer changes, windows and their touches,
// the application's state) open a MainThreadChecker::Entry. Entered off the main thread, it
// logs one fault line naming the call,
//   "UI API called off the main thread: <Class>.<call>"
// (subsystem "platform", category "MainThreadChecker"); entry points reached from inside
// another one are not reported again, so a call is reported once, by its outermost name.
// On in debug builds, off in release builds; setEnabled overrides it (tests). The test suite
// fails any test program whose output holds the line (see cmake/Sonvale.cmake).

namespace platform {

class MainThreadChecker {
public:
    static constexpr const char* kReportPrefix = "UI API called off the main thread: ";

    static bool isEnabled();
    static void setEnabled(bool enabled);

    class Entry {
    public:
        Entry(const char* className, const char* call);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
    };
};

}  // namespace platform

// Marks the enclosing function as a UI entry point of class `className`.
#define SONVALE_UI_ENTRY_POINT(className) ::platform::MainThreadChecker::Entry sonvaleUIEntry_(className, __func__)
