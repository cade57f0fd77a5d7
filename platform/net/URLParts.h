#pragma once
// The syntax of URLs shared by URL and URLComponents: splitting a URL string into its
// percent-encoded parts (validating every character as Foundation does), joining parts back into
// a string, and resolving a reference against a base (RFC 3986, section 5).
//
// A string is a URL when every character is one that may appear in a URL (letters, digits,
// "-._~", the delimiters ":/?#@!$&'()*+,;=" and "%" followed by two hex digits), "#" appears at
// most once, "[" and "]" appear only around an IPv6 host, and the port is all digits. Anything
// else (spaces, non-ASCII text, a lone "%") is not a URL: callers percent-encode first.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct URLParts {
    std::optional<std::string> scheme;
    // The "//" authority is present when any of user, password, host or port is set.
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host;  // percent-encoded; an IPv6 literal keeps its brackets
    std::optional<std::string> port;  // digits as written ("" for "host:")
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool hasAuthority() const { return user || password || host || port; }
    bool operator==(const URLParts&) const = default;
};

// nullopt when `text` is not a URL (see above). The empty string parses to empty parts.
std::optional<URLParts> parseURLParts(std::string_view text);

// The URL string of the parts, as written (no normalisation).
std::string joinURLParts(const URLParts& parts);

// Resolves `reference` against `base` (RFC 3986 5.2.2, with dot-segment removal).
URLParts resolveURLParts(const URLParts& reference, const URLParts& base);

// RFC 3986 5.2.4.
std::string removeDotSegments(std::string_view path);

bool isValidURLScheme(std::string_view scheme);

}  // namespace platform
