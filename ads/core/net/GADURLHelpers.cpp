/*
 * Builds URLs from strings, extends them with query parameters, reads values back out and compares
 * or normalises them. The functions that make a URL from text go through one conversion that logs
 * an error event on failure, so their callers need only handle an empty result. Most of the
 * editing is done on the absolute string and the result is parsed again at the end. The functions
 * share no mutable state.
 */
#include "ads/core/net/GADURLHelpers.h"

#include <algorithm>

#include "ads/core/logging/GADEventLog.h"
#include "platform/net/PercentEncoding.h"
#include "platform/net/URLComponents.h"
#include "platform/util/RegularExpression.h"

namespace {

constexpr std::string_view kLandingPageParameter = "adurl=";

// Built once on first use and then shared by all calls.
const platform::PercentEncodingSet& unreservedCharacters() {
    static const platform::PercentEncodingSet set = platform::PercentEncodingSet::fromCharacters(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    return set;
}

// Where "[&?]adurl=" first occurs, as the position of its "&" or "?".
std::optional<size_t> landingPageParameterStart(const std::string& string) {
    // The search starts at 1 so that string[at - 1] exists. In "h?badurl=1&adurl=2" the hit at 3
    // follows "b" and is passed over; the next, at 11, follows "&", so the result is 10.
    for (size_t at = string.find(kLandingPageParameter, 1); at != std::string::npos;
         at = string.find(kLandingPageParameter, at + 1)) {
        if (string[at - 1] == '&' || string[at - 1] == '?') return at - 1;
    }
    return std::nullopt;
}

}  // namespace

std::string GADPercentEncodedString(std::string_view string) {
    std::optional<std::string> encoded = platform::addingPercentEncoding(string, unreservedCharacters());
    return encoded ? *encoded : std::string(string);
}

std::optional<platform::URL> GADURLWithString(const std::optional<std::string>& string) {
    if (!string) return std::nullopt;
    std::optional<platform::URL> url = platform::URL::fromString(*string);
    if (!url) GADLogErrorEventWithFormat(nullptr, "Failed to create NSURL from URL string: %@", *string);
    return url;
}

std::vector<platform::URL> GADURLsFromStrings(const std::vector<std::string>& strings) {
    std::vector<platform::URL> urls;
    for (const std::string& string : strings) {
        // The result can be shorter than the input, so positions in the two lists need not
        // correspond.
        if (std::optional<platform::URL> url = GADURLWithString(string)) urls.push_back(std::move(*url));
    }
    return urls;
}

bool GADURLMatchesAnyPattern(const std::optional<platform::URL>& url, const std::vector<std::string>& patterns) {
    if (!url) return false;
    for (const std::string& pattern : patterns) {
        auto expression = platform::RegularExpression::make(pattern, platform::NSRegularExpressionCaseInsensitive);
        if (!expression) {
            GADLogErrorEventWithFormat(nullptr, "Invalid pattern: %@\n%@", pattern,
                                       expression.error().localizedDescription());
            // One bad pattern does not keep the later ones from being tried.
            continue;
        }
        if (expression.value().firstMatch(url->absoluteString())) return true;
    }
    return false;
}

std::optional<platform::URL> GADURLByAddingQueryParameters(const platform::URL& url,
                                                           const platform::Value::Dictionary& parameters) {
    if (parameters.empty()) return url;
    std::string string = url.absoluteString();
    const std::optional<std::string> query = url.query();
    std::string separator = query && !query->empty() ? "&" : "?";

    std::optional<std::string> landingPage;
    if (std::optional<size_t> start = landingPageParameterStart(string)) {
        // Everything to the end of the string moves along with "adurl", including any later "&",
        // since a landing page URL may carry its own unencoded parameters.
        landingPage = string.substr(*start + 1);
        string.erase(*start + 1);
        // The shortened string still ends in its "&" or "?", so the first added parameter needs no
        // separator.
        separator.clear();
    }
    for (const auto& [name, value] : parameters) {
        // Keys come from servers too: encoded like values, so that "&", "=" or "#" in a name
        // cannot add parameters of its own.
        string += separator + GADPercentEncodedString(name);
        const std::string encoded = GADPercentEncodedString(value.stringValue());
        if (!encoded.empty()) string += "=" + encoded;
        separator = "&";
    }
    if (landingPage) string += "&" + *landingPage;
    return GADURLWithString(string);
}

// Unlike the name-to-value maps, this keeps duplicates: "a=1&a=2" gives both values in query
// order. Names are compared with case.
std::optional<std::vector<std::string>> GADQueryValuesForKey(const std::optional<platform::URL>& url,
                                                             const std::optional<std::string>& name) {
    if (!url || !name) return std::nullopt;
    std::optional<std::vector<platform::URLQueryItem>> items = platform::URLComponents::fromURL(*url).queryItems();
    if (!items) return std::nullopt;
    std::vector<std::string> values;
    for (const platform::URLQueryItem& item : *items) {
        if (item.name == *name && item.value) values.push_back(*item.value);
    }
    // A returned list is thus never empty, which GADFirstQueryValueForKey relies on when it takes
    // front().
    if (values.empty()) return std::nullopt;
    return values;
}

std::optional<std::string> GADFirstQueryValueForKey(const std::optional<platform::URL>& url,
                                                    const std::optional<std::string>& name) {
    std::optional<std::vector<std::string>> values = GADQueryValuesForKey(url, name);
    if (!values) return std::nullopt;
    return values->front();
}

std::optional<std::string> GADURLStringWithoutFragment(const std::optional<platform::URL>& url) {
    if (!url) return std::nullopt;
    const std::string& string = url->absoluteString();
    // Without a "#", find gives npos and substr returns the whole string.
    return string.substr(0, string.find('#'));
}

bool GADURLsEqualWithoutFragment(const std::optional<platform::URL>& a, const std::optional<platform::URL>& b) {
    // Two missing URLs count as equal, a missing and a present one do not.
    if (!a || !b) return !a && !b;
    return GADURLStringWithoutFragment(a) == GADURLStringWithoutFragment(b);
}

bool GADURLHasScheme(const platform::URL& url, std::string_view scheme) {
    const std::optional<std::string> own = url.scheme();
    // With both end iterators given, std::equal also compares lengths, so "http" does not match
    // "https".
    return own && std::equal(own->begin(), own->end(), scheme.begin(), scheme.end(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<platform::URL> GADCanonicalURLString(const std::optional<platform::URL>& url) {
    if (!url) return std::nullopt;
    // This return comes before any change, so a URL without host keeps its fragment too.
    if (!url->host()) return url;
    platform::URLComponents components = platform::URLComponents::fromURL(*url);
    components.setPercentEncodedFragment(std::nullopt);
    if (!components.port()) components.setPort(80);
    std::string string = components.string().value_or(url->absoluteString());
    while (!string.empty() && string.back() == '/') string.pop_back();
    std::optional<platform::URL> canonical = GADURLWithString(string);
    if (!canonical) {
        GADLogErrorEventWithFormat(nullptr, "Invalid canonical URL from string: %@", string);
        // Falling back to the given URL means that a caller who passes a URL gets one back.
        return url;
    }
    return canonical;
}
