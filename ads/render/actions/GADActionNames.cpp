/*
 * Maps a URL to a notification name by scheme first; only "raru" URLs go on to be named by path
 * and query, and only they can end up without a name.
 */
#include "ads/render/actions/GADActionNames.h"

#include "ads/core/net/GADQueryParameters.h"

namespace {

// Foundation gives no path at all to URLs such as "raru:open", whose specifier is opaque.
bool isHierarchical(const platform::URL& url) {
    const std::string specifier = url.resourceSpecifier();
    return !specifier.empty() && specifier.front() == '/';
}

}  // namespace

std::string GADLowercasedASCII(std::string text) {
    for (char& c : text) {
        // Only A to Z change, whatever the locale; other bytes, including UTF-8 sequences, pass
        // through.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::optional<std::string> GADActionNotificationNameForRARUURL(const platform::URL& url) {
    if (!isHierarchical(url)) return std::nullopt;
    const std::string component = url.path().empty() ? std::string() : url.lastPathComponent();
    std::string name = std::string(kGADActionReceivedPrefix) + component;
    const char* suffixItem = nullptr;
    if (component == "mraid" || component == "open") {
        suffixItem = "a";
    } else if (component == "video") {
        suffixItem = "action";
    }
    // Other names read no query: a page's answer in it may be megabytes.
    if (suffixItem) {
        const std::map<std::string, std::string> query = GADQueryParametersFromURL(url, GADQueryNameCase::LowerCased);
        auto item = query.find(suffixItem);
        if (item != query.end() && !item->second.empty()) name += "." + item->second;
    }
    return name;
}

std::optional<std::string> GADActionNotificationNameForURL(const platform::URL& url,
                                                           const std::set<std::string>& allowlistedSchemes) {
    const std::string scheme = GADLowercasedASCII(url.scheme().value_or(""));
    if (scheme == "raru") {
        return GADActionNotificationNameForRARUURL(url);
    }
    // A URL without a scheme has an empty one here and falls through to the generic name.
    if (!scheme.empty() && allowlistedSchemes.count(scheme)) return std::string(kGADActionURLReceivedPrefix) + scheme;
    return std::string(kGADGenericSchemeActionName);
}
