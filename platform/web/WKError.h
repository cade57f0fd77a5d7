#pragma once
// The web view's error domain, codes and user-info keys, as the phone reports them.

#include <string>

#include "platform/foundation/Error.h"

namespace platform {

inline constexpr const char* kWKErrorDomain = "WKErrorDomain";
inline constexpr const char* kWKJavaScriptExceptionMessageErrorKey = "WKJavaScriptExceptionMessage";
inline constexpr const char* kWKJavaScriptExceptionLineNumberErrorKey = "WKJavaScriptExceptionLineNumber";
inline constexpr const char* kWKJavaScriptExceptionColumnNumberErrorKey = "WKJavaScriptExceptionColumnNumber";
inline constexpr const char* kWKJavaScriptExceptionSourceURLErrorKey = "WKJavaScriptExceptionSourceURL";

// Navigation failures that WebKit itself reports (a load interrupted by a policy decision).
inline constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
inline constexpr int kWebKitErrorFrameLoadInterruptedByPolicyChange = 102;

enum class WKErrorCode : int {
    Unknown = 1,
    WebContentProcessTerminated = 2,
    WebViewInvalidated = 3,
    JavaScriptExceptionOccurred = 4,
    JavaScriptResultTypeIsUnsupported = 5,
    JavaScriptInvalidFrameTarget = 12,
};

// An error of kWKErrorDomain with the given description.
Error makeWKError(WKErrorCode code, std::string description);

}  // namespace platform
