/*
 * Turns the query of a URL into a map of names to values. The entry function answers a missing URL
 * with an empty map and otherwise hands the URL to one of two parsers. Both pass each name through
 * the same case folding before storing it, so with LowerCased "ID=1" and "id=2" share the entry
 * "id" and the later value, 2, stays.
 */
#include "ads/core/net/GADQueryParameters.h"

#include <algorithm>
#include <cctype>

#include "ads/core/settings/GADSettings.h"
#include "platform/net/PercentEncoding.h"
#include "platform/net/URLComponents.h"

namespace {

std::string folded(std::string name, GADQueryNameCase nameCase) {
    if (nameCase == GADQueryNameCase::LowerCased) {
        // std::tolower is undefined for negative values, so each byte is read as unsigned char.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    return name;
}

// When the URL reports no query, the text is cut from the resource specifier: "a@b?subject=x"
// gives "subject=x".
std::optional<std::string> queryText(const platform::URL& url) {
    if (std::optional<std::string> query = url.query()) return query;
    const std::string specifier = url.resourceSpecifier();
    const size_t mark = specifier.find('?');
    if (mark == std::string::npos) return std::nullopt;
    return specifier.substr(mark + 1);
}

}  // namespace

std::map<std::string, std::string> GADQueryParametersFromURL(const std::optional<platform::URL>& url,
                                                             GADQueryNameCase nameCase) {
    if (!url) return {};
    // Fixed by the first call that has a URL; a setting changed later has no effect in this
    // process.
    static const bool useQueryItems = GADSettings::sharedInstance()->boolForKey("components_query_parsing");
    return useQueryItems ? GADQueryParametersFromQueryItems(*url, nameCase)
                         : GADQueryParametersFromQueryText(*url, nameCase);
}

std::map<std::string, std::string> GADQueryParametersFromQueryItems(const platform::URL& url,
                                                                    GADQueryNameCase nameCase) {
    std::map<std::string, std::string> parameters;
    // Read in place rather than through a copy of the URL's components: a page's answer may be
    // megabytes.
    const std::optional<std::string>& query = url.parts().query;
    if (!query) return parameters;
    for (platform::URLQueryItem& item : platform::URLComponents::queryItemsOf(*query, true)) {
        if (item.value) parameters[folded(std::move(item.name), nameCase)] = std::move(*item.value);
    }
    return parameters;
}

std::map<std::string, std::string> GADQueryParametersFromQueryText(const platform::URL& url,
                                                                   GADQueryNameCase nameCase) {
    std::map<std::string, std::string> parameters;
    const std::optional<std::string> query = queryText(url);
    if (!query) return parameters;
    size_t start = 0;
    // A trailing separator leaves start equal to the size, which gives one empty piece that is
    // skipped; start then becomes size + 1 and ends the loop.
    while (start <= query->size()) {
        size_t end = query->find_first_of("&;", start);
        if (end == std::string::npos) end = query->size();
        const std::string_view piece = std::string_view(*query).substr(start, end - start);
        start = end + 1;
        const size_t equals = piece.find('=');
        // "a" and "a=b=c" are dropped, while "a=" passes with an empty value.
        if (equals == std::string_view::npos || piece.find('=', equals + 1) != std::string_view::npos) continue;
        // Decoding follows the splitting, so "a=x%26y" gives "x&y" instead of two pieces.
        std::optional<std::string> name = platform::removingPercentEncoding(piece.substr(0, equals));
        std::optional<std::string> value = platform::removingPercentEncoding(piece.substr(equals + 1));
        if (!name || !value) continue;
        parameters[folded(std::move(*name), nameCase)] = std::move(*value);
    }
    return parameters;
}
