#pragma once
// Touches handed to the engine as the primary mouse button, the way a desktop user's click comes
// in: the page sees real input events (pointer, mouse, click), and the engine counts a user
// gesture for what a page may only do after one (opening a window, starting media). Internal to
// the web library.

#include <webkit2/webkit2.h>

#include <cstdint>

namespace platform::web {

enum class PointerPhase { Down, Move, Up };

// `x`, `y`: in the view's coordinates, in pixels; `milliseconds`: the event's time. The view must
// be realized (its offscreen window shown), which it is while it is in a window.
void sendPointer(WebKitWebView* view, PointerPhase phase, double x, double y, uint32_t milliseconds);

}  // namespace platform::web
