/*
 * Takes a URL apart, lets its parts be changed and puts it together again. The parts are held
 * percent-encoded: plain getters decode on the way out, plain setters encode on the way in, and
 * the percent-encoded variants skip that step. Query items are not stored; they are split from the
 * query string on reading and joined into it on writing. Setters do not check how the parts fit
 * together, so string() does that before joining, and url() parses its result.
 */
#include "platform/net/URLComponents.h"

#include "platform/net/PercentEncoding.h"

namespace platform {
namespace {

// An absent part stays absent; a part that does not decode is returned in its encoded form.
std::optional<std::string> decoded(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto result = removingPercentEncoding(*text);
    return result ? result : text;
}

// Gives nullopt only for an absent part. Text that is not valid UTF-8 becomes an empty string, so
// callers that pass a present value may dereference the result.
std::optional<std::string> encoded(const std::optional<std::string>& text,
                                   const PercentEncodingSet& set) {
    if (!text) return std::nullopt;
    return addingPercentEncoding(*text, set).value_or(std::string());
}

const PercentEncodingSet& queryItemAllowed() {
    // "&" and "=" separate items, so inside a name or value they must be escaped: "a&b" is written
    // "a%26b".
    static const PercentEncodingSet set = PercentEncodingSet::urlQueryAllowed().removing("&=");
    return set;
}

}  // namespace

std::optional<URLComponents> URLComponents::fromString(std::string_view text) {
    auto parts = parseURLParts(text);
    if (!parts) return std::nullopt;
    URLComponents components;
    components.parts_ = std::move(*parts);
    return components;
}

URLComponents URLComponents::fromURL(const URL& url, bool resolvingAgainstBaseURL) {
    URLComponents components;
    // The dereference needs the relative string to parse; URL::fromString accepts only text that
    // does.
    components.parts_ = resolvingAgainstBaseURL ? url.parts() : *parseURLParts(url.relativeString());
    return components;
}

std::optional<std::string> URLComponents::user() const { return decoded(parts_.user); }
std::optional<std::string> URLComponents::password() const { return decoded(parts_.password); }
// Brackets stay, unlike in URL::host(): "[::1]" is returned with them.
std::optional<std::string> URLComponents::host() const { return decoded(parts_.host); }
std::optional<std::string> URLComponents::query() const { return decoded(parts_.query); }
std::optional<std::string> URLComponents::fragment() const { return decoded(parts_.fragment); }
std::string URLComponents::path() const { return *decoded(parts_.path); }

std::optional<int> URLComponents::port() const {
    // The same limit as URL::port(): nine digits fit an int, so std::stoi cannot overflow.
    if (!parts_.port || parts_.port->empty() || parts_.port->size() > 9) return std::nullopt;
    return std::stoi(*parts_.port);
}

void URLComponents::setUser(std::optional<std::string> user) {
    parts_.user = encoded(user, PercentEncodingSet::urlUserAllowed());
}
void URLComponents::setPassword(std::optional<std::string> password) {
    parts_.password = encoded(password, PercentEncodingSet::urlPasswordAllowed());
}
void URLComponents::setHost(std::optional<std::string> host) {
    // The host set includes ":" and the brackets, so "[::1]" is stored unchanged.
    parts_.host = encoded(host, PercentEncodingSet::urlHostAllowed());
}
void URLComponents::setPort(std::optional<int> port) {
    // A negative number counts as no port.
    if (port && *port < 0) port.reset();
    parts_.port = port ? std::optional<std::string>(std::to_string(*port)) : std::nullopt;
}
void URLComponents::setPath(std::string_view path) {
    parts_.path = *encoded(std::string(path), PercentEncodingSet::urlPathAllowed());
}
void URLComponents::setQuery(std::optional<std::string> query) {
    // "&" and "=" are allowed here, so "a=1&b=2" keeps its separators. A value that contains them
    // has to go through setQueryItems.
    parts_.query = encoded(query, PercentEncodingSet::urlQueryAllowed());
}
void URLComponents::setFragment(std::optional<std::string> fragment) {
    parts_.fragment = encoded(fragment, PercentEncodingSet::urlFragmentAllowed());
}

std::optional<std::vector<URLQueryItem>> URLComponents::percentEncodedQueryItems() const {
    if (!parts_.query) return std::nullopt;
    return queryItemsOf(*parts_.query, false);
}

std::optional<std::vector<URLQueryItem>> URLComponents::queryItems() const {
    if (!parts_.query) return std::nullopt;
    return queryItemsOf(*parts_.query, true);
}

// Splits before decoding, so an escaped separator stays inside its item: "a=1%262" is one item
// with the value "1&2". A piece that does not decode is kept as written.
std::vector<URLQueryItem> URLComponents::queryItemsOf(std::string_view query, bool decoding) {
    // Each piece is decoded straight from the query: a value may be megabytes.
    auto text = [decoding](std::string_view piece) {
        if (!decoding) return std::string(piece);
        std::optional<std::string> plain = removingPercentEncoding(piece);
        return plain ? std::move(*plain) : std::string(piece);
    };
    std::vector<URLQueryItem> items;
    if (query.empty()) return items;
    size_t start = 0;
    // Runs once more after the last "&", so empty pieces count as items: "a=1&&b" gives "a" with
    // value "1", an item with an empty name and no value, and "b" without a value.
    while (true) {
        const size_t amp = query.find('&', start);
        std::string_view item =
            query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        // Only the first "=" splits: "a=b=c" is the name "a" with the value "b=c", and "a=" has an
        // empty value, not a missing one.
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            items.push_back({text(item), std::nullopt});
        } else {
            items.push_back({text(item.substr(0, eq)), text(item.substr(eq + 1))});
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return items;
}

// nullopt removes the query, while an empty list leaves an empty one. Names and values are not
// escaped here, so a "&" inside one would split it on reading.
void URLComponents::setPercentEncodedQueryItems(const std::optional<std::vector<URLQueryItem>>& items) {
    if (!items) {
        parts_.query.reset();
        return;
    }
    std::string query;
    for (size_t i = 0; i < items->size(); ++i) {
        if (i > 0) query += '&';
        query += (*items)[i].name;
        if ((*items)[i].value) {
            query += '=';
            query += *(*items)[i].value;
        }
    }
    parts_.query = std::move(query);
}

void URLComponents::setQueryItems(const std::optional<std::vector<URLQueryItem>>& items) {
    if (!items) {
        parts_.query.reset();
        return;
    }
    std::vector<URLQueryItem> encodedItems;
    encodedItems.reserve(items->size());
    for (const auto& item : *items) {
        // A missing value stays missing through encoded(), so the item is written without "=".
        encodedItems.push_back({*encoded(item.name, queryItemAllowed()),
                                encoded(item.value, queryItemAllowed())});
    }
    setPercentEncodedQueryItems(encodedItems);
}

std::optional<std::string> URLComponents::string() const {
    // setScheme stores its text unchecked, so an invalid scheme is caught here.
    if (parts_.scheme && !isValidURLScheme(*parts_.scheme)) return std::nullopt;
    if (parts_.hasAuthority()) {
        if (!parts_.path.empty() && parts_.path.front() != '/') return std::nullopt;
    } else if (parts_.path.rfind("//", 0) == 0) {
        return std::nullopt;
    }
    if (!parts_.scheme && !parts_.hasAuthority()) {
        // A colon in the first segment would read back as a scheme.
        const size_t colon = parts_.path.find(':');
        // "a:b/c" is refused, its colon at 1 coming before the slash at 3; "a/b:c" passes. With no
        // slash, find gives npos, the largest size_t, so "a:b" is refused too.
        if (colon != std::string::npos && colon < parts_.path.find('/') &&
            isValidURLScheme(std::string_view(parts_.path).substr(0, colon))) {
            return std::nullopt;
        }
    }
    return joinURLParts(parts_);
}

std::optional<URL> URLComponents::url() const {
    auto text = string();
    if (!text) return std::nullopt;
    // Parsing again means that text URL::fromString refuses, such as an empty string, gives
    // nullopt even though string() succeeded.
    return URL::fromString(*text);
}

}  // namespace platform
