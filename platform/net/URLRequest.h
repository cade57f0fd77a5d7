#pragma once
// A URL request as Foundation's URLRequest: a value holding the URL, the method ("GET" unless
// set), header fields (case-insensitive names), an optional body, the time-out interval
// (seconds without any data before the request fails; default 60), the cache policy, the main
// document URL (for the cookie policy) and whether cookies are sent and stored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/URL.h"

namespace platform {

enum class URLRequestCachePolicy {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
    // There is no response cache here, so this behaves as ReloadIgnoringLocalCacheData.
    ReloadIgnoringLocalAndRemoteCacheData = 4,
};

class URLRequest {
public:
    static constexpr double kDefaultTimeoutInterval = 60;

    URLRequest() = default;
    explicit URLRequest(URL url, URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy,
                        double timeoutInterval = kDefaultTimeoutInterval);

    const std::optional<URL>& url() const { return url_; }
    void setURL(std::optional<URL> url) { url_ = std::move(url); }

    const std::string& httpMethod() const { return method_; }
    void setHTTPMethod(std::string method) { method_ = method.empty() ? "GET" : std::move(method); }

    const HTTPHeaderFields& allHTTPHeaderFields() const { return headers_; }
    void setAllHTTPHeaderFields(HTTPHeaderFields headers) { headers_ = std::move(headers); }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const;
    // Replaces the field; nullopt removes it.
    void setValueForHTTPHeaderField(std::optional<std::string> value, std::string_view name);
    // Appends to the field with ",", as Foundation's addValue(_:forHTTPHeaderField:).
    void addValueForHTTPHeaderField(std::string_view value, std::string_view name);

    const std::optional<std::vector<uint8_t>>& httpBody() const { return body_; }
    void setHTTPBody(std::optional<std::vector<uint8_t>> body) { body_ = std::move(body); }
    void setHTTPBody(std::string_view text) { body_ = std::vector<uint8_t>(text.begin(), text.end()); }

    double timeoutInterval() const { return timeout_; }
    void setTimeoutInterval(double seconds) { timeout_ = seconds; }

    URLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(URLRequestCachePolicy policy) { cachePolicy_ = policy; }

    const std::optional<URL>& mainDocumentURL() const { return mainDocumentURL_; }
    void setMainDocumentURL(std::optional<URL> url) { mainDocumentURL_ = std::move(url); }

    bool httpShouldHandleCookies() const { return handleCookies_; }
    void setHTTPShouldHandleCookies(bool handle) { handleCookies_ = handle; }

private:
    std::optional<URL> url_;
    std::string method_ = "GET";
    HTTPHeaderFields headers_;
    std::optional<std::vector<uint8_t>> body_;
    double timeout_ = kDefaultTimeoutInterval;
    URLRequestCachePolicy cachePolicy_ = URLRequestCachePolicy::UseProtocolCachePolicy;
    std::optional<URL> mainDocumentURL_;
    bool handleCookies_ = true;
};

}  // namespace platform
