#pragma once
// URL helpers shared by every part of the SDK that turns server strings into URLs, adds
// tracking parameters to click and ping URLs, reads query parameters or compares URLs. Their
// rules (where "adurl" stays, how names are folded, which port a canonical URL gets) are fixed
// here once. All functions are stateless and thread-safe.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

// Letters, digits and "-._~" stay; every other byte is percent-encoded. Text that cannot be
// encoded is returned as it is.
std::string GADPercentEncodedString(std::string_view string);

// The URL of the string; none for none, and none after the error event
// "Failed to create NSURL from URL string: %@" for a string that is not a URL.
std::optional<platform::URL> GADURLWithString(const std::optional<std::string>& string);
// The URLs of the strings, in order, skipping those that are not URLs.
std::vector<platform::URL> GADURLsFromStrings(const std::vector<std::string>& strings);
// True when the URL's absolute string matches any pattern (case-insensitively). Patterns that
// do not compile match nothing and are reported.
bool GADURLMatchesAnyPattern(const std::optional<platform::URL>& url, const std::vector<std::string>& patterns);

// The URL with the parameters appended, names and values percent-encoded alike, before a
// trailing "adurl" parameter, which stays last and unchanged. Parameters whose value encodes
// to nothing are appended as their bare name.
std::optional<platform::URL> GADURLByAddingQueryParameters(const platform::URL& url,
                                                           const platform::Value::Dictionary& parameters);

// The decoded values of every query parameter named exactly `name`; none when nothing matches.
std::optional<std::vector<std::string>> GADQueryValuesForKey(const std::optional<platform::URL>& url,
                                                             const std::optional<std::string>& name);
std::optional<std::string> GADFirstQueryValueForKey(const std::optional<platform::URL>& url,
                                                    const std::optional<std::string>& name);

std::optional<std::string> GADURLStringWithoutFragment(const std::optional<platform::URL>& url);
bool GADURLsEqualWithoutFragment(const std::optional<platform::URL>& a, const std::optional<platform::URL>& b);
// Case-insensitive comparison of the URL's scheme; false without a scheme.
bool GADURLHasScheme(const platform::URL& url, std::string_view scheme);

// The URL without fragment, with port 80 when it names none (whatever the scheme) and without
// trailing "/". A URL without host is returned as it is.
std::optional<platform::URL> GADCanonicalURLString(const std::optional<platform::URL>& url);
