#pragma once
// A URL value as Foundation's URL: made from a string only when the string is a valid URL (see
// URLParts.h; "http://a b" or "http://x/100%" give no URL), optionally relative to a base URL.
// Accessors read the absolute URL: the scheme as written, the host percent-decoded and without
// IPv6 brackets, the path percent-decoded without a trailing "/", the query and fragment still
// percent-encoded. Two URLs are equal when their strings and their bases are equal.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/URLParts.h"

namespace platform {

class URL {
public:
    static std::optional<URL> fromString(std::string_view text);
    // `text` relative to `base` ("../b?q" against "http://h/a/c" is "http://h/b?q").
    static std::optional<URL> fromString(std::string_view text, const URL& base);
    // A file URL for an absolute file-system path ("file:///tmp/a%20b").
    static std::optional<URL> fileURLWithPath(std::string_view absolutePath);

    const std::string& relativeString() const { return relative_; }
    const std::string& absoluteString() const { return absolute_; }
    const URL* baseURL() const { return base_.get(); }
    URL absoluteURL() const;

    std::optional<std::string> scheme() const { return parts_.scheme; }
    std::optional<std::string> host() const;
    std::optional<int> port() const;
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;
    std::string path() const;
    const std::string& percentEncodedPath() const { return parts_.path; }
    std::optional<std::string> query() const { return parts_.query; }
    std::optional<std::string> fragment() const { return parts_.fragment; }
    // Everything after "scheme:" of the string (the whole string when it has no scheme).
    std::string resourceSpecifier() const;
    std::string lastPathComponent() const;
    bool isFileURL() const;
    bool hasHTTPScheme() const;  // http or https, in any case

    const URLParts& parts() const { return parts_; }

    bool operator==(const URL& other) const;
    bool operator!=(const URL& other) const { return !(*this == other); }

private:
    URL() = default;
    std::string relative_;
    std::string absolute_;
    std::shared_ptr<const URL> base_;
    URLParts relativeParts_;
    URLParts parts_;  // of the absolute URL
};

}  // namespace platform
