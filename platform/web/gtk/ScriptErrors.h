#pragma once
// Script results and failures of the engine as the web view reports them. Internal.

#include <glib.h>

#include <string>

#include "platform/foundation/Error.h"

namespace platform::web {

// An engine error of a script run as an Error of WKErrorDomain: an exception (4, with its
// message), an unsupported result (5), the content process gone (2) or anything else (1).
Error scriptError(const GError* error);

// An exception thrown by a script, with the message the page would see as its message.
Error exceptionError(const std::string& message);

// A navigation failure of the engine as the phone reports it: NSURLErrorDomain for network
// failures (cancelled -999, unsupported URL -1002, TLS -1202, others by kind), WebKitErrorDomain
// 102 for loads interrupted by a policy decision; the failing URL in the user info.
Error navigationError(const GError* error, const char* failingURI);

}  // namespace platform::web
