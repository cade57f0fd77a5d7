#pragma once
// Clicks and keys put through the X server's test extension: the server and the toolkit route
// them to the window and widget under the pointer, as a person's would be.

typedef struct _GdkWindow GdkWindow;

namespace webtest {

// At a point of a toplevel window, in its coordinates. The window comes to the front first, as
// the one a person clicks on is: on a display shared with other programs (tests run side by
// side) another window may lie over it. The server serves no other client meanwhile, so none
// comes over it between the raise and the click.
void clickOnWindow(GdkWindow* window, int x, int y);
// A key (an X key symbol) pressed and released where the pointer is.
void typeOnDisplay(unsigned long keySymbol);

// The shown toplevel window of this process that a started DesktopWindow made (titled
// "Sonvale"), or null.
GdkWindow* shownDesktopWindow();
// A click at a point of that window (in its points); false when no such window is shown.
bool clickOnDesktopWindow(double x, double y);
// Two fingers put down at a point of that window: the primary button pressed with Control held,
// both kept down until liftTwoFingers(); false when no such window is shown.
bool pressTwoFingersOnDesktopWindow(double x, double y);
void liftTwoFingers();

}  // namespace webtest
