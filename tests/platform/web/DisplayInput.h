#pragma once
// Clicks and keys put through the X server's test extension: the server and the toolkit route
// them to the window and widget under the pointer, as a person's would be.

namespace webtest {

// At a point of the screen (root coordinates).
void clickOnDisplay(int x, int y);
// A key (an X key symbol) pressed and released where the pointer is.
void typeOnDisplay(unsigned long keySymbol);

}  // namespace webtest
