#pragma once
// A URL value as Foundation's URL: made from a string only when the string is a valid URL (see
// URLParts.h; "http://a b" or "http://x/100%" give no URL), optionally relative to a base URL.
// Accessors read the absolute URL: the scheme as written, the host percent-decoded and without
// IPv6 brackets, the path percent-decoded without a trailing "/", the query and fragment still
// percent-encoded. Two URLs are equal when their strings and their bases are equal.
//
// Immutable: copies share one parsed representation, so passing a URL along a request's hops
// costs a reference count, not a parse's worth of strings.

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

    // No move operations: a URL moved from stays the URL it was, as with a value of strings.
    URL(const URL&) = default;
    URL& operator=(const URL&) = default;

    const std::string& relativeString() const { return storage_->relative; }
    const std::string& absoluteString() const {
        return storage_->resolved ? storage_->resolved->absolute : storage_->relative;
    }
    const URL* baseURL() const { return storage_->base.get(); }
    URL absoluteURL() const;

    std::optional<std::string> scheme() const { return parts().scheme; }
    std::optional<std::string> host() const;
    std::optional<int> port() const;
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;
    std::string path() const;
    const std::string& percentEncodedPath() const { return parts().path; }
    std::optional<std::string> query() const { return parts().query; }
    std::optional<std::string> fragment() const { return parts().fragment; }
    // Everything after "scheme:" of the string (the whole string when it has no scheme).
    std::string resourceSpecifier() const;
    std::string lastPathComponent() const;
    bool isFileURL() const;
    bool hasHTTPScheme() const;  // http or https, in any case

    const URLParts& parts() const { return storage_->resolved ? storage_->resolved->parts : storage_->relativeParts; }

    bool operator==(const URL& other) const;
    bool operator!=(const URL& other) const { return !(*this == other); }

private:
    // The absolute URL, where it differs from the relative one.
    struct Resolved {
        std::string absolute;
        URLParts parts;
    };
    // A URL that stands on its own keeps its text once (a page's message may be megabytes).
    struct Storage {
        std::string relative;
        std::shared_ptr<const URL> base;
        URLParts relativeParts;
        std::optional<Resolved> resolved;
    };
    explicit URL(Storage storage) : storage_(std::make_shared<const Storage>(std::move(storage))) {}

    std::shared_ptr<const Storage> storage_;
};

}  // namespace platform
