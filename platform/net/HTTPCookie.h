#pragma once
// An HTTP cookie (Foundation's HTTPCookie) and the parsing of "Set-Cookie" fields (RFC 6265).
// A cookie with a Domain attribute stores it with a leading "." and applies to that domain and
// its subdomains; one without applies to its origin host only. Expiry is wall time (Clock).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/URL.h"

namespace platform {

struct HTTPCookie {
    std::string name;
    std::string value;
    std::string domain;  // ".example.com" for domain cookies, "example.com" for host-only ones
    std::string path = "/";
    std::optional<double> expiresDate;  // seconds since 1970; none for a session cookie
    bool isSecure = false;
    bool isHTTPOnly = false;
    std::optional<std::string> sameSitePolicy;

    bool isSessionOnly() const { return !expiresDate.has_value(); }
    bool isHostOnly() const { return domain.empty() || domain.front() != '.'; }

    // Whether the cookie is sent with a request to `url` at wall time `now`.
    bool matches(const URL& url, double now) const;

    // The cookie of one "Set-Cookie" field value received from `url`; nullopt when the field
    // is malformed or names a domain that `url`'s host may not set.
    static std::optional<HTTPCookie> parseSetCookie(std::string_view fieldValue, const URL& url,
                                                    double now);
    // Every cookie of the "Set-Cookie" field of response header fields (several cookies joined
    // with ", " as Foundation joins repeated fields; commas inside Expires dates are kept).
    static std::vector<HTTPCookie> cookiesWithResponseHeaderFields(const HTTPHeaderFields& fields,
                                                                   const URL& url, double now);
    // The "Cookie" request field for the cookies, in the given order.
    static std::string requestHeaderValue(const std::vector<HTTPCookie>& cookies);

    bool sameIdentity(const HTTPCookie& other) const {
        return name == other.name && domain == other.domain && path == other.path;
    }
    bool operator==(const HTTPCookie&) const = default;
};

// RFC 6265 5.1.1 cookie dates ("Wed, 21 Oct 2015 07:28:00 GMT" and its variants); seconds since
// 1970, nullopt when it is not a date.
std::optional<double> parseCookieDate(std::string_view text);

// Splits a joined "Set-Cookie" value into the single cookie strings.
std::vector<std::string> splitJoinedSetCookie(std::string_view joined);

}  // namespace platform
