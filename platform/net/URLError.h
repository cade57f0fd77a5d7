#pragma once
// Errors of the URL loading system, in Foundation's domain "NSURLErrorDomain" with its codes and
// English descriptions. Every error made here carries the failing URL under
// "NSErrorFailingURLStringKey" and, when known, the lower layer's own words under
// "NSLocalizedFailureReason".

#include <cstdint>
#include <string>

#include "platform/foundation/Error.h"

namespace platform {

inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";

enum URLErrorCode : int64_t {
    URLErrorUnknown = -1,
    URLErrorCancelled = -999,
    URLErrorBadURL = -1000,
    URLErrorTimedOut = -1001,
    URLErrorUnsupportedURL = -1002,
    URLErrorCannotFindHost = -1003,
    URLErrorCannotConnectToHost = -1004,
    URLErrorNetworkConnectionLost = -1005,
    URLErrorHTTPTooManyRedirects = -1007,
    URLErrorNotConnectedToInternet = -1009,
    URLErrorBadServerResponse = -1011,
    URLErrorUserCancelledAuthentication = -1012,
    URLErrorCannotDecodeContentData = -1016,
    URLErrorCannotParseResponse = -1017,
    URLErrorFileDoesNotExist = -1100,
    // A body larger than the task allows (URLSessionTask::setMaximumBodyLength).
    URLErrorDataLengthExceedsMaximum = -1103,
    URLErrorSecureConnectionFailed = -1200,
    URLErrorServerCertificateUntrusted = -1202,
};

// Foundation's description of a code ("The request timed out." for -1001).
std::string urlErrorDescription(int64_t code, const std::string& host = {});

Error makeURLError(int64_t code, const std::string& failingURL, const std::string& reason = {},
                   const std::string& host = {});

}  // namespace platform
