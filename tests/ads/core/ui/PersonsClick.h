#pragma once
// A person's click on an ad: the test's window shown on the desktop, its pages embedded over
// it, and a click put through the X server's test extension at a point of the window, the door
// a person's pointer uses (not UIWindow::tap). Needs an X display (xvfb-run) and
// sonvale_display_input() on the test program.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "AdsTestEnvironment.h"
#include "DisplayInput.h"
#include "platform/core/Clock.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/window/DesktopWindow.h"

namespace adstest {

// The window on the desktop once it holds `pages` embedded pages; the desktop paints on the
// clock's display link, so the clock moves on by a frame at a time while waiting.
inline std::shared_ptr<platform::DesktopWindow> showOnDesktop(const std::shared_ptr<platform::UIWindow>& window,
                                                              platform::VirtualClock& clock, size_t pages = 1) {
    auto desktop = platform::DesktopWindow::make(window, {});
    EXPECT_TRUE(desktop) << "no display: run under xvfb-run";
    if (!desktop) return nullptr;
    desktop->start();
    EXPECT_TRUE(waitUntil(
        [&] {
            clock.advance(1.0 / 30);
            return desktop->embeddedWidgets() >= pages;
        },
        30))
        << "the pages were never embedded";
    return desktop;
}

// A person's click at a point of the window (window points, whole numbers so that nothing is
// lost on the way to the display's pixels).
inline void personClicks(platform::CGPoint point) {
    ASSERT_EQ(point.x, std::round(point.x));
    ASSERT_EQ(point.y, std::round(point.y));
    ASSERT_TRUE(webtest::clickOnDesktopWindow(point.x, point.y)) << "the window is not on the desktop";
}

}  // namespace adstest
