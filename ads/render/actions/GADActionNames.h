#pragma once
// How a URL coming out of a creative becomes the name of a notification on the SDK's bus. Names
// are the bus's routing keys: monitors observe one name for one message source.

#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/net/URL.h"

inline constexpr const char* kGADActionReceivedPrefix = "com.zivire.ad.action.received.";
inline constexpr const char* kGADActionURLReceivedPrefix = "com.zivire.ad-view.action-url.received.";
inline constexpr const char* kGADGenericSchemeActionName = "com.zivire.ad-view.action-url.received.generic-scheme";
inline constexpr const char* kGADResultActionName = "com.zivire.ad.action.received.result";

// ASCII letters lower-cased, as schemes and query names are compared.
std::string GADLowercasedASCII(std::string text);

// A "raru" URL's name: the prefix and the last path component as written; "mraid" and "open" take
// "." and the query item "a", "video" takes "action", when non-empty (query names compared
// lower-cased). A URL that is not hierarchical has no name.
std::optional<std::string> GADActionNotificationNameForRARUURL(const platform::URL& url);

// Any URL's name: a raru name, an allow-listed scheme's name (`allowlistedSchemes` lower-cased),
// or the generic-scheme name.
std::optional<std::string> GADActionNotificationNameForURL(const platform::URL& url,
                                                           const std::set<std::string>& allowlistedSchemes);
