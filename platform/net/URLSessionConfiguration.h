#pragma once
// The settings of a URL session (Foundation's URLSessionConfiguration), copied when the
// session is made.
//
// Time-outs: `timeoutIntervalForRequest` is an idle time-out: a task fails with "timed out"
// (-1001) when no data has been sent or received for that long (a request's own
// `timeoutInterval` wins when it is not the default 60). `timeoutIntervalForResource` bounds the
// whole task (default seven days). Both are measured on the real clock.

#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/URLRequest.h"

namespace platform {

struct URLSessionConfiguration {
    static URLSessionConfiguration defaultConfiguration() { return {}; }

    HTTPHeaderFields httpAdditionalHeaders;
    double timeoutIntervalForRequest = 60;
    double timeoutIntervalForResource = 7 * 24 * 3600;
    URLRequestCachePolicy requestCachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy;
    bool httpShouldSetCookies = true;
    // Not owned; nullptr stores and sends no cookies.
    HTTPCookieStorage* httpCookieStorage = &HTTPCookieStorage::shared();
};

}  // namespace platform
