/*
 * Constructs a URL request and reads, replaces, removes or extends single fields of its header
 * map.
 */
#include "platform/net/URLRequest.h"

namespace platform {

URLRequest::URLRequest(URL url, URLRequestCachePolicy cachePolicy, double timeoutInterval)
    : url_(std::move(url)), timeout_(timeoutInterval), cachePolicy_(cachePolicy) {}

std::optional<std::string> URLRequest::valueForHTTPHeaderField(std::string_view name) const {
    const std::string* value = headerValue(headers_, name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

void URLRequest::setValueForHTTPHeaderField(std::optional<std::string> value, std::string_view name) {
    auto it = headers_.find(name);
    if (!value) {
        if (it != headers_.end()) headers_.erase(it);
        return;
    }
    // Overwriting the value in place keeps the field name as it was first stored, whatever
    // spelling this call uses.
    if (it != headers_.end()) {
        it->second = std::move(*value);
    } else {
        headers_.emplace(std::string(name), std::move(*value));
    }
}

void URLRequest::addValueForHTTPHeaderField(std::string_view value, std::string_view name) {
    auto it = headers_.find(name);
    // The first value is stored bare, so adding "a" and then "b" gives "a,b" with no leading
    // comma.
    if (it == headers_.end()) {
        headers_.emplace(std::string(name), std::string(value));
    } else {
        it->second += ",";
        it->second += value;
    }
}

}  // namespace platform
