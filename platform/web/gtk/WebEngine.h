#pragma once
// The process-wide side of the web engine: GTK, started once on the main thread, and which web
// content process each new view joins. Internal to the web library.
//
// Process model: a web view has a web content process of its own, as on the phone, so that ending
// one page's process (a crash, or terminateWebContentProcess) leaves the other pages alive; every
// process costs tens of MB. Views that name one process group share a process instead (the
// group's views that are alive keep it), for pages that need not be isolated from each other. A
// view made for a page's new window shares its opener's process, because the engine wants that.
// Starting a process costs far more than making a view in a running one, so a caller that knows a
// view of its own process is coming can have that process started ahead (prepareProcess): a
// hidden view with an empty page, whose process the next such view takes over. A prepared
// process that no view takes within its time is ended: none is kept for ever. A view joins only
// a view of its own website data store (the engine ties a store to a context, and a related view
// to its relative's context).

#include <webkit2/webkit2.h>

#include <string>

namespace platform::web {

// Starts GTK on first use. Stops the process with a message when called off the main thread or
// without an X display, because no web view can exist then.
void ensureEngine();

// The view whose process a view being made for `context` should join: with a `group`, a live
// view of that group in that context; without one, a prepared process of that context, which is
// taken. nullptr when there is none: the new view then starts a process of its own. The caller
// makes its view related to it at once and, with a group, adds it with joinProcessGroup.
WebKitWebView* processPartner(WebKitWebContext* context, const std::string& group);

// Counts `view` among the views of `group` until it is destroyed.
void joinProcessGroup(WebKitWebView* view, const std::string& group);

// Starts a process for the next view of `context` that has no group, unless one is prepared or
// starting; it is ended when no view has taken it within `seconds`.
void prepareProcess(WebKitWebContext* context, double seconds);

// Whether a prepared process has started and is waiting to be taken (for benchmarks and tests).
bool spareIsReady();

}  // namespace platform::web
