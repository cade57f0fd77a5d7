/*
 * Builds a report URL from a base and a dictionary of strings, and sends a URL without waiting for
 * an answer. Building and sending are separate calls, joined by a plain string.
 */
#include "ads/core/crash/GADCrashReportPing.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "platform/net/PercentEncoding.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionTask.h"

namespace {

// Everything outside the unreserved characters is escaped, so a value cannot end its parameter
// early: a&b=c becomes a%26b%3Dc.
std::string encoded(const std::string& text) {
    static const platform::PercentEncodingSet unreserved = platform::PercentEncodingSet::fromCharacters(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    return platform::addingPercentEncoding(text, unreserved).value_or("");
}

}  // namespace

std::optional<std::string> GADCrashReportURL(const std::string& baseURL, const platform::Value::Dictionary& parameters) {
    if (!platform::URL::fromString(baseURL)) {
        GADLogErrorEventWithFormat(nullptr, "Failed to create NSURL from URL string: %@", baseURL);
        return std::nullopt;
    }
    std::string url = baseURL;
    // A base that already has a query is extended with "&". Without one, a key a with value 1
    // followed by a key b with an empty value adds "?a=1&b".
    char separator = baseURL.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [key, value] : parameters) {
        const std::string* text = value.asString();
        if (!text) continue;
        url += separator;
        url += encoded(key);
        if (!text->empty()) url += "=" + encoded(*text);
        separator = '&';
    }
    return url;
}

void GADCrashReportPing(const std::string& url) {
    std::optional<platform::URL> target = platform::URL::fromString(url);
    if (!target) return;
    platform::URLRequest request(*target, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    std::string userAgent = GADSettings::sharedInstance()->stringForKey("session_user_agent");
    // An empty setting leaves the header to the session instead of sending a blank one.
    if (!userAgent.empty()) request.setValueForHTTPHeaderField(userAgent, "User-Agent");
    platform::URLSession::shared()->dataTask(std::move(request), [](auto&&...) {})->resume();
}
