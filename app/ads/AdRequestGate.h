#pragma once
// Holds the application's ad loads back until this launch's consent flow has ended with ads
// allowed: a first launch must not send an ad request before the person has answered the
// tracking prompt and the consent form. Loads asked for before that wait here and run, in the
// order they were asked for, when the flow opens the gate; afterwards they run at once.
// Never opened while ads are disabled.
// Main thread only.

#include <functional>

namespace app {

class AdRequestGate {
public:
    static bool isOpen();
    // Runs `load` now when open, else when the gate opens.
    static void whenOpen(std::function<void()> load);
    // Opens the gate (once; later calls do nothing) and runs the waiting loads.
    static void open();

    // Closed, nothing waiting (tests).
    static void resetForTesting();
};

}  // namespace app
