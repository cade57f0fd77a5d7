#pragma once
// URL components as Foundation's URLComponents: each part readable and writable either
// percent-decoded (setters encode with the part's Foundation set) or percent-encoded (stored as
// given), query items, and the assembled string and URL.
//
// Query items: the query split on "&", each item split at its first "=" (an item without "="
// has no value). Setting items encodes names and values with the URL query set minus "&" and
// "=", so that they never split differently when read back; "+" stays as it is.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/URL.h"
#include "platform/net/URLParts.h"

namespace platform {

struct URLQueryItem {
    std::string name;
    std::optional<std::string> value;
    bool operator==(const URLQueryItem&) const = default;
};

class URLComponents {
public:
    URLComponents() = default;
    // nullopt when the string is not a URL; "" gives empty components.
    static std::optional<URLComponents> fromString(std::string_view text);
    static URLComponents fromURL(const URL& url, bool resolvingAgainstBaseURL = true);

    std::optional<std::string> scheme() const { return parts_.scheme; }
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;
    std::optional<std::string> host() const;
    std::optional<int> port() const;
    std::string path() const;
    std::optional<std::string> query() const;
    std::optional<std::string> fragment() const;

    void setScheme(std::optional<std::string> scheme) { parts_.scheme = std::move(scheme); }
    void setUser(std::optional<std::string> user);
    void setPassword(std::optional<std::string> password);
    void setHost(std::optional<std::string> host);
    void setPort(std::optional<int> port);
    void setPath(std::string_view path);
    void setQuery(std::optional<std::string> query);
    void setFragment(std::optional<std::string> fragment);

    const std::optional<std::string>& percentEncodedUser() const { return parts_.user; }
    const std::optional<std::string>& percentEncodedPassword() const { return parts_.password; }
    const std::optional<std::string>& percentEncodedHost() const { return parts_.host; }
    const std::string& percentEncodedPath() const { return parts_.path; }
    const std::optional<std::string>& percentEncodedQuery() const { return parts_.query; }
    const std::optional<std::string>& percentEncodedFragment() const { return parts_.fragment; }
    void setPercentEncodedUser(std::optional<std::string> v) { parts_.user = std::move(v); }
    void setPercentEncodedPassword(std::optional<std::string> v) { parts_.password = std::move(v); }
    void setPercentEncodedHost(std::optional<std::string> v) { parts_.host = std::move(v); }
    void setPercentEncodedPath(std::string v) { parts_.path = std::move(v); }
    void setPercentEncodedQuery(std::optional<std::string> v) { parts_.query = std::move(v); }
    void setPercentEncodedFragment(std::optional<std::string> v) { parts_.fragment = std::move(v); }

    // nullopt when there is no query; an empty query gives no items.
    std::optional<std::vector<URLQueryItem>> queryItems() const;
    std::optional<std::vector<URLQueryItem>> percentEncodedQueryItems() const;
    // The items of a percent-encoded query, percent-decoded when `decoding`, as the two above.
    static std::vector<URLQueryItem> queryItemsOf(std::string_view query, bool decoding);
    void setQueryItems(const std::optional<std::vector<URLQueryItem>>& items);
    // Items already encoded; stored as given.
    void setPercentEncodedQueryItems(const std::optional<std::vector<URLQueryItem>>& items);

    // nullopt when the parts cannot form a URL string (a path not starting with "/" after a
    // host, a path starting with "//" without one, an invalid scheme).
    std::optional<std::string> string() const;
    std::optional<URL> url() const;

    const URLParts& parts() const { return parts_; }
    bool operator==(const URLComponents&) const = default;

private:
    URLParts parts_;
};

}  // namespace platform
