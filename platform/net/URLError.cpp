/*
 * Turns a numeric URL error code into an Error whose dictionary carries a readable description and
 * the URL that failed. makeURLError is the way in for a complete error; it gets its text from
 * urlErrorDescription, which can also be called alone.
 */
#include "platform/net/URLError.h"

namespace platform {

// The host appears only in the text for an untrusted certificate; for the other codes it has no
// effect. An empty host leaves the quotation marks there with nothing between them.
std::string urlErrorDescription(int64_t code, const std::string& host) {
    switch (code) {
        case URLErrorCancelled: return "cancelled";
        case URLErrorBadURL: return "bad URL";
        case URLErrorTimedOut: return "The request timed out.";
        case URLErrorUnsupportedURL: return "unsupported URL";
        case URLErrorCannotFindHost: return "A server with the specified hostname could not be found.";
        case URLErrorCannotConnectToHost: return "Could not connect to the server.";
        case URLErrorNetworkConnectionLost: return "The network connection was lost.";
        case URLErrorHTTPTooManyRedirects: return "too many HTTP redirects";
        case URLErrorNotConnectedToInternet: return "The Internet connection appears to be offline.";
        case URLErrorBadServerResponse: return "The operation couldn’t be completed. (NSURLErrorDomain error -1011.)";
        case URLErrorUserCancelledAuthentication: return "The operation couldn’t be completed. (NSURLErrorDomain error -1012.)";
        case URLErrorCannotDecodeContentData: return "cannot decode content data";
        case URLErrorCannotParseResponse: return "cannot parse response";
        case URLErrorDataLengthExceedsMaximum: return "resource exceeds maximum size";
        case URLErrorSecureConnectionFailed:
            return "An SSL error has occurred and a secure connection to the server cannot be made.";
        case URLErrorServerCertificateUntrusted:
            return "The certificate for this server is invalid. You might be connecting to a server that is "
                   "pretending to be “" + host + "” which could put your confidential information at risk.";
        // A code without a text of its own still gets a description, so the dictionary entry built
        // from it is not empty.
        default: return "unknown error";
    }
}

// The code is passed on unchanged even when its description is "unknown error", so callers can
// still tell such errors apart by number.
Error makeURLError(int64_t code, const std::string& failingURL, const std::string& reason,
                   const std::string& host) {
    Value::Dictionary info;
    info[kLocalizedDescriptionKey] = Value(urlErrorDescription(code, host));
    info[kURLErrorFailingURLStringErrorKey] = Value(failingURL);
    // The reason key is left out when there is no reason, so its presence means there is text to
    // show; the failing URL is stored even when empty.
    if (!reason.empty()) info[kLocalizedFailureReasonErrorKey] = Value(reason);
    return Error(kURLErrorDomain, code, std::move(info));
}

}  // namespace platform
