#pragma once
// URL requests between the engine and URLRequest. Internal to the web library.

#include <webkit2/webkit2.h>

#include "platform/net/URLRequest.h"

namespace platform::web {

// The engine's request as a URLRequest (no URL when the engine's text does not parse as one).
URLRequest requestFromEngine(WebKitURIRequest* request);

// A new engine request for `request`: its URL, method and header fields, and "no-cache" when its
// cache policy ignores cached data. (The engine loads request bodies only from forms; a body
// given here is not sent.)
WebKitURIRequest* engineRequest(const URLRequest& request);

}  // namespace platform::web
