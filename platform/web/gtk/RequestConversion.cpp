/*
 * Copies the URL, method and header fields out of an engine request into a URLRequest, and builds
 * a new engine request from a URLRequest's URL, cache policy and header fields.
 */
#include "platform/web/gtk/RequestConversion.h"

#include <libsoup/soup.h>

namespace platform::web {

URLRequest requestFromEngine(WebKitURIRequest* request) {
    URLRequest out;
    const char* uri = webkit_uri_request_get_uri(request);
    out.setURL(uri ? URL::fromString(uri) : std::nullopt);
    const char* method = webkit_uri_request_get_http_method(request);
    out.setHTTPMethod(method ? method : "GET");
    // The engine gives no headers for a request that is not HTTP, and the fields then stay unset.
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
        HTTPHeaderFields fields;
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, headers);
        const char* name = nullptr;
        const char* value = nullptr;
        while (soup_message_headers_iter_next(&iter, &name, &value)) {
            auto [it, inserted] = fields.emplace(name, value ? value : "");
            // A name that occurs twice is joined into one field: values "a" and "b" become "a,b".
            if (!inserted) it->second += std::string(",") + (value ? value : "");
        }
        out.setAllHTTPHeaderFields(std::move(fields));
    }
    return out;
}

// The caller owns the returned reference. A request without a URL becomes an engine request with
// an empty one.
WebKitURIRequest* engineRequest(const URLRequest& request) {
    WebKitURIRequest* out = webkit_uri_request_new(request.url() ? request.url()->absoluteString().c_str() : "");
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(out)) {
        // The engine takes no cache policy from its caller; a request that must pass the caches
        // (the engine's own and any on the way) says so on the wire, which the engine honours too.
        const auto policy = request.cachePolicy();
        if (policy == URLRequestCachePolicy::ReloadIgnoringLocalCacheData ||
            policy == URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData) {
            soup_message_headers_replace(headers, "Cache-Control", "no-cache");
            soup_message_headers_replace(headers, "Pragma", "no-cache");
        }
        // Runs after the policy's fields so that the caller's own win: an explicit Cache-Control
        // of "max-age=60" replaces the "no-cache" set above.
        for (const auto& [name, value] : request.allHTTPHeaderFields()) {
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
        }
    }
    return out;
}

}  // namespace platform::web
