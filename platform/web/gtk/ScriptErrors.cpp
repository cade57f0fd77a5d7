/*
 * Translates GLib errors from the engine into the Error values the web view reports. Script
 * failures are sorted by error code, and an exception's text is first split into source, line,
 * column and message for the user info. Navigation failures are mapped from the GLib error domain
 * and code to a domain and code of the platform's own.
 */
#include "platform/web/gtk/ScriptErrors.h"

#include <webkit2/webkit2.h>

#include <string>

#include "platform/net/URLError.h"
#include "platform/web/WKError.h"

namespace platform::web {

namespace {

// The engine writes an exception as "SOURCE:LINE:COLUMN: MESSAGE"; the message is what the page
// would see as String(exception).
struct ExceptionText {
    std::string message;
    // Stays 0 when the text holds no position, which scriptError takes as unknown.
    int64_t line = 0;
    int64_t column = 0;
    std::string source;
};

// Accepts plain digits only, so an empty part, a sign or a space fails. Nine digits at most keep
// the value at or below 999999999, far from overflow. *out is written only on success.
bool parseNumber(const std::string& text, int64_t* out) {
    if (text.empty() || text.size() > 9) return false;
    int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    *out = n;
    return true;
}

ExceptionText parseException(const std::string& text) {
    ExceptionText out;
    out.message = text;
    // Find ":LINE:COLUMN: " scanning from the left, so that URLs with colons stay whole.
    for (size_t pos = text.find(':'); pos != std::string::npos; pos = text.find(':', pos + 1)) {
        size_t second = text.find(':', pos + 1);
        // A position needs three colons, so once fewer remain no later start can match.
        if (second == std::string::npos) break;
        size_t third = text.find(':', second + 1);
        if (third == std::string::npos) break;
        int64_t line = 0;
        int64_t column = 0;
        if (parseNumber(text.substr(pos + 1, second - pos - 1), &line) &&
            parseNumber(text.substr(second + 1, third - second - 1), &column)) {
            out.source = text.substr(0, pos);
            out.line = line;
            out.column = column;
            size_t start = third + 1;
            // Drops only the one separating space; further spaces belong to the message.
            if (start < text.size() && text[start] == ' ') ++start;
            out.message = text.substr(start);
            break;
        }
    }
    return out;
}

}  // namespace

// The description carries a prefix for display, while the exception message key keeps the bare
// text for callers that need what was thrown.
Error exceptionError(const std::string& message) {
    Value::Dictionary info;
    info[kLocalizedDescriptionKey] = Value("A JavaScript exception occurred: " + message);
    info[kWKJavaScriptExceptionMessageErrorKey] = Value(message);
    return Error(kWKErrorDomain, static_cast<int64_t>(WKErrorCode::JavaScriptExceptionOccurred), std::move(info));
}

Error scriptError(const GError* error) {
    std::string text = error && error->message ? error->message : "";
    if (error && error->domain == WEBKIT_JAVASCRIPT_ERROR) {
        if (error->code == WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED) {
            ExceptionText e = parseException(text);
            Error exception = exceptionError(e.message);
            // Starts from the user info of exceptionError, so the description and message match
            // those of an exception built directly.
            Value::Dictionary info = exception.userInfo();
            if (e.line > 0) info[kWKJavaScriptExceptionLineNumberErrorKey] = Value(e.line);
            // Tested on the line, since both numbers are parsed together: a column of 0 is still
            // reported when the line is known.
            if (e.line > 0) info[kWKJavaScriptExceptionColumnNumberErrorKey] = Value(e.column);
            if (!e.source.empty()) info[kWKJavaScriptExceptionSourceURLErrorKey] = Value(e.source);
            return Error(kWKErrorDomain, static_cast<int64_t>(WKErrorCode::JavaScriptExceptionOccurred), std::move(info));
        }
        if (error->code == WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT) {
            return makeWKError(WKErrorCode::JavaScriptResultTypeIsUnsupported,
                               "JavaScript execution returned a result of an unsupported type");
        }
    }
    // Reached by a null error, by errors of other domains and by the script error codes not
    // handled above.
    return makeWKError(WKErrorCode::Unknown, text.empty() ? "An unknown error occurred" : text);
}

Error navigationError(const GError* error, const char* failingURI) {
    std::string text = error && error->message ? error->message : "The operation couldn’t be completed.";
    std::string domain = kURLErrorDomain;
    // The domain and code set here hold for a null error and for domains none of the branches
    // below name.
    int64_t code = URLErrorUnknown;
    if (error && error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
            case WEBKIT_NETWORK_ERROR_CANCELLED: code = URLErrorCancelled; break;
            case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: code = URLErrorUnsupportedURL; break;
            case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: code = URLErrorFileDoesNotExist; break;
            case WEBKIT_NETWORK_ERROR_TRANSPORT: code = URLErrorNetworkConnectionLost; break;
            // Covers the remaining network errors, including the engine's general failure code.
            default: code = URLErrorCannotConnectToHost; break;
        }
    } else if (error && error->domain == WEBKIT_POLICY_ERROR) {
        // The only branch that leaves the URL error domain, because this code belongs to WebKit's
        // own.
        domain = kWebKitErrorDomain;
        code = kWebKitErrorFrameLoadInterruptedByPolicyChange;
    } else if (error && error->domain == G_TLS_ERROR) {
        // Every TLS error gets this one code, whatever its cause; the description still carries
        // the engine's text.
        code = URLErrorServerCertificateUntrusted;
    } else if (error && error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_CANCELLED: code = URLErrorCancelled; break;
            case G_IO_ERROR_TIMED_OUT: code = URLErrorTimedOut; break;
            case G_IO_ERROR_CONNECTION_REFUSED:
            case G_IO_ERROR_HOST_UNREACHABLE: code = URLErrorCannotConnectToHost; break;
            case G_IO_ERROR_NETWORK_UNREACHABLE: code = URLErrorNotConnectedToInternet; break;
            case G_IO_ERROR_CONNECTION_CLOSED: code = URLErrorNetworkConnectionLost; break;  // also the broken pipe
            // Other I/O errors keep URLErrorUnknown from above.
            default: break;
        }
    } else if (error && error->domain == G_RESOLVER_ERROR) {
        code = URLErrorCannotFindHost;
    }
    Value::Dictionary info;
    info[kLocalizedDescriptionKey] = Value(text);
    if (failingURI) info[kURLErrorFailingURLStringErrorKey] = Value(std::string(failingURI));
    return Error(domain, code, std::move(info));
}

}  // namespace platform::web
