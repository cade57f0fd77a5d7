#pragma once
// The process-wide side of the web engine: GTK, started once on the main thread, and the hidden
// anchor views that web views are related to, so that all views of one website data store share
// one web content process. Internal to the web library.

#include <webkit2/webkit2.h>

namespace platform::web {

// Starts GTK on first use. Stops the process with a message when called off the main thread or
// without an X display, because no web view can exist then.
void ensureEngine();

// The hidden anchor view of `context` (made on first use, and made again after its web process
// ended).
WebKitWebView* anchorView(WebKitWebContext* context);
// Lets the anchor of `context` go (its store is going).
void forgetAnchor(WebKitWebContext* context);

}  // namespace platform::web
