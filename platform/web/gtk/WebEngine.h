#pragma once
// The process-wide side of the web engine: GTK, started once on the main thread, and the spare
// web process that keeps web view creation fast. Internal to the web library.
//
// Process model: every web view has a web content process of its own, as on the phone, so that
// ending one page's process (a crash, or terminateWebContentProcess) leaves the other pages alive.
// Only a view made for a page's new window shares its opener's process, because the engine wants
// that. Starting a process costs far more than making a view in a running one, so one spare is
// kept warm: a hidden view with an empty page, whose process the next new view takes over; a new
// spare is started once the main loop is idle again. A view joins only a spare of its own website
// data store (the engine ties a store to a context, and a related view to its relative's context);
// one spare is kept, for the store whose views asked to keep it warm (the default, persistent one).

#include <webkit2/webkit2.h>

namespace platform::web {

// Starts GTK on first use. Stops the process with a message when called off the main thread or
// without an X display, because no web view can exist then.
void ensureEngine();

// The spare view whose process the web view being made should join, or nullptr when there is
// none yet (the new view then starts a process of its own). The caller makes its view related to
// it at once; the spare itself goes, and the next one is started later.
// With `keepWarm`, the next spare is started for `context`.
WebKitWebView* takeSpareView(WebKitWebContext* context, bool keepWarm);

// Whether a spare's process has started and is waiting to be taken (for benchmarks).
bool spareIsReady();

}  // namespace platform::web
