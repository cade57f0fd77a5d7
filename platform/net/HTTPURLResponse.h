#pragma once
// The response to an HTTP request (Foundation's HTTPURLResponse): the URL that answered (after
// redirects), the status code, the HTTP version and the header fields (case-insensitive names;
// repeated fields joined with ", "). Immutable once made; shared between the session and callers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/URL.h"

namespace platform {

class HTTPURLResponse {
public:
    HTTPURLResponse(URL url, int statusCode, std::string httpVersion, HTTPHeaderFields headerFields);

    const URL& url() const { return url_; }
    int statusCode() const { return statusCode_; }
    const std::string& httpVersion() const { return httpVersion_; }
    const HTTPHeaderFields& allHeaderFields() const { return headers_; }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const;

    // From "Content-Length"; -1 when unknown (as NSURLResponseUnknownLength).
    int64_t expectedContentLength() const;
    // The media type of "Content-Type" in lower case, without parameters.
    std::optional<std::string> mimeType() const;
    // The "charset" parameter of "Content-Type", lower case.
    std::optional<std::string> textEncodingName() const;

private:
    URL url_;
    int statusCode_;
    std::string httpVersion_;
    HTTPHeaderFields headers_;
};

}  // namespace platform
