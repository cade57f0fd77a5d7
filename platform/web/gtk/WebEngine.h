#pragma once
// The process-wide side of the web engine: GTK, started once on the main thread, and the hidden
// anchor view that every web view is related to, so that all share one web content process.
// Internal to the web library.

#include <webkit2/webkit2.h>

namespace platform::web {

// Starts GTK on first use. Stops the process with a message when called off the main thread or
// without an X display, because no web view can exist then.
void ensureEngine();

// The hidden anchor view (made on first use, and made again after its web process ended).
WebKitWebView* anchorView();

}  // namespace platform::web
