/*
 * Turns Set-Cookie text into HTTPCookie values and decides which requests they go with. A
 * response's joined field is split into single cookies, each is parsed against the URL it came
 * from, and those that fail are dropped while the rest are kept. Hosts and domains are lowercased
 * before they are compared, and the leading dot of a stored domain is what later tells matches()
 * to accept subdomains. The current time is passed in by the caller, so nothing here reads a
 * clock.
 */
#include "platform/net/HTTPCookie.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdint>

namespace platform {
namespace {

std::string trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return std::string(text.substr(b, e - b));
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The buffer has 16 bytes because inet_pton writes a whole IPv6 address; the result itself is not
// used.
bool isIPAddress(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

bool domainMatches(const std::string& host, const std::string& domain) {
    if (host == domain) return true;
    if (isIPAddress(host)) return false;
    return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

// A prefix counts only when it ends at a path segment: /docs covers /docs/a but not /docsets.
// After the first two tests the request path is longer than the cookie path, so the index is in
// range. The cookie path must not be empty.
bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
    if (requestPath == cookiePath) return true;
    if (requestPath.rfind(cookiePath, 0) != 0) return false;
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// The path for a cookie without a usable Path attribute: everything before the last slash, so /a/b
// gives /a, and /a gives /.
std::string defaultPath(const URL& url) {
    const std::string& path = url.percentEncodedPath();
    if (path.empty() || path.front() != '/') return "/";
    const size_t last = path.rfind('/');
    return last == 0 ? "/" : path.substr(0, last);
}

std::string requestPathOf(const URL& url) {
    const std::string& path = url.percentEncodedPath();
    return path.empty() ? "/" : path;
}

// Days from 1970-01-01 to a Gregorian date. Years are counted from March, which puts the leap day
// at the end and makes January and February part of the previous year. An era is 400 years, or
// 146097 days. For 2015-10-21 the era is 5, the year of era 15, the day of year 234 and the day of
// era 5712, which gives 730485 + 5712 - 719468 = 16729.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

std::optional<double> parseCookieDate(std::string_view text) {
    static const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                    "jul", "aug", "sep", "oct", "nov", "dec"};
    // The colon (0x3A) falls between the ranges, so a time such as 07:28:00 stays one token.
    auto isDelimiter = [](unsigned char c) {
        return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
               (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
    };
    std::optional<int> hour, minute, second, day, month, year;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isDelimiter(static_cast<unsigned char>(text[i]))) ++i;
        size_t start = i;
        while (i < text.size() && !isDelimiter(static_cast<unsigned char>(text[i]))) ++i;
        std::string_view token = text.substr(start, i - start);
        if (token.empty()) continue;
        // hh:mm:ss
        if (!hour) {
            int h, m, s;
            char tail;
            std::string t(token);
            // Exactly three conversions are required. A further character would fill tail and make
            // it four, so 07:28:001 is not taken as a time.
            if (std::sscanf(t.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &tail) == 3) {
                hour = h, minute = m, second = s;
                continue;
            }
        }
        const bool leadingDigits = std::isdigit(static_cast<unsigned char>(token[0])) != 0;
        size_t digits = 0;
        while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits]))) ++digits;
        // The order of these tests settles what a number means: the first one with at most two
        // digits is the day, and a later one can be the year. In 21 Oct 15 the day is 21 and the
        // year 15. Tokens that fit nothing, such as Wed or GMT, are passed over.
        if (!day && leadingDigits && digits <= 2) {
            day = std::stoi(std::string(token.substr(0, digits)));
            continue;
        }
        if (!month && token.size() >= 3) {
            const std::string prefix = lower(token.substr(0, 3));
            bool found = false;
            for (int m = 0; m < 12; ++m) {
                if (prefix == kMonths[m]) {
                    month = m + 1;
                    found = true;
                    break;
                }
            }
            if (found) continue;
        }
        if (!year && leadingDigits && (digits == 2 || digits == 4)) {
            year = std::stoi(std::string(token.substr(0, digits)));
            continue;
        }
    }
    if (!hour || !day || !month || !year) return std::nullopt;
    int y = *year;
    // Two-digit years 70 to 99 fall in the 1900s and 0 to 69 in the 2000s: 94 is 1994, 15 is 2015.
    if (y >= 70 && y <= 99) y += 1900;
    if (y >= 0 && y <= 69) y += 2000;
    if (*day < 1 || *day > 31 || y < 1601 || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    const int64_t days = daysFromCivil(y, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
    // Read as UTC whatever zone the text names. Wed, 21 Oct 2015 07:28:00 GMT gives 16729 * 86400
    // + 25200 + 1680 = 1445412480.
    return static_cast<double>(days * 86400 + *hour * 3600 + *minute * 60 + *second);
}

std::vector<std::string> splitJoinedSetCookie(std::string_view joined) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < joined.size(); ++i) {
        if (joined[i] != ',') continue;
        // A comma right after "expires=Wdy" belongs to the date.
        size_t attributeStart = start;
        const size_t semi = joined.rfind(';', i);
        // A semicolon before start belongs to a cookie already split off and is ignored.
        if (semi != std::string_view::npos && semi >= start) attributeStart = semi + 1;
        const std::string attribute = lower(trim(joined.substr(attributeStart, i - attributeStart)));
        // The 9 is the length of Wednesday, the longest day name. A complete date without a comma,
        // such as 21 Oct 2015 07:28:00 GMT, is longer, so the comma after it does separate two
        // cookies.
        if (attribute.rfind("expires=", 0) == 0 && attribute.size() <= 8 + 9) continue;
        out.push_back(trim(joined.substr(start, i - start)));
        start = i + 1;
    }
    out.push_back(trim(joined.substr(start)));
    std::vector<std::string> nonEmpty;
    for (auto& s : out) {
        if (!s.empty()) nonEmpty.push_back(std::move(s));
    }
    return nonEmpty;
}

bool HTTPCookie::matches(const URL& url, double now) const {
    auto host = url.host();
    if (!host) return false;
    const std::string h = lower(*host);
    if (isHostOnly()) {
        // Domain cookies carry a leading dot, which substr(1) below removes before the suffix
        // test.
        if (h != domain) return false;
    } else if (!domainMatches(h, domain.substr(1))) {
        return false;
    }
    if (!pathMatches(requestPathOf(url), path)) return false;
    if (isSecure && lower(url.scheme().value_or("")) != "https") return false;
    // A cookie is already expired at the exact second of its expiry.
    if (expiresDate && *expiresDate <= now) return false;
    return true;
}

std::optional<HTTPCookie> HTTPCookie::parseSetCookie(std::string_view fieldValue, const URL& url,
                                                     double now) {
    auto host = url.host();
    if (!host || host->empty()) return std::nullopt;
    const std::string requestHost = lower(*host);

    const size_t firstSemi = fieldValue.find(';');
    std::string_view pair = fieldValue.substr(0, firstSemi);
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    HTTPCookie cookie;
    cookie.name = trim(pair.substr(0, eq));
    cookie.value = trim(pair.substr(eq + 1));
    if (cookie.name.empty()) return std::nullopt;
    // Runs after trimming, so a tab at either end is tolerated while a control character inside
    // the name or value rejects the whole cookie.
    for (char c : cookie.name + cookie.value) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    }
    // Defaults that the Domain and Path attributes may replace; without a leading dot the cookie
    // is host-only.
    cookie.domain = requestHost;
    cookie.path = defaultPath(url);

    std::optional<double> maxAgeExpiry, expiresExpiry;
    size_t pos = firstSemi;
    // pos stands on the semicolon before the attribute. When an attribute is repeated, the last
    // usable value wins.
    while (pos != std::string_view::npos) {
        const size_t next = fieldValue.find(';', pos + 1);
        std::string_view attribute = fieldValue.substr(pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1);
        pos = next;
        const size_t aeq = attribute.find('=');
        const std::string name = lower(trim(attribute.substr(0, aeq)));
        const std::string value = aeq == std::string_view::npos ? std::string() : trim(attribute.substr(aeq + 1));
        if (name == "domain") {
            std::string domain = lower(value);
            if (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
            if (domain.empty()) continue;
            // A domain that does not cover the sending host rejects the cookie, where most other
            // bad attributes are merely skipped.
            if (!domainMatches(requestHost, domain)) return std::nullopt;
            // A bare top-level name would reach every site under it.
            if (domain != requestHost && domain.find('.') == std::string::npos) return std::nullopt;
            // An address is stored without the dot, so the cookie stays host-only.
            cookie.domain = isIPAddress(domain) ? domain : "." + domain;
        } else if (name == "path") {
            if (!value.empty() && value.front() == '/') cookie.path = value;
        } else if (name == "max-age") {
            if (value.empty()) continue;
            size_t used = 0;
            try {
                const long long seconds = std::stoll(value, &used);
                // Requires the whole value to be a number, so 10s is ignored. Text that is no
                // number or overflows makes stoll throw and is ignored as well.
                if (used != value.size()) continue;
                // Zero or a negative age becomes the epoch, a time long past, which makes the
                // store delete the cookie.
                maxAgeExpiry = seconds <= 0 ? 0.0 : now + static_cast<double>(seconds);
            } catch (...) {
                continue;
            }
        } else if (name == "expires") {
            if (auto date = parseCookieDate(value)) expiresExpiry = *date;
        } else if (name == "secure") {
            cookie.isSecure = true;
        } else if (name == "httponly") {
            cookie.isHTTPOnly = true;
        } else if (name == "samesite") {
            cookie.sameSitePolicy = lower(value);
        }
    }
    // Max-Age takes precedence over Expires whatever their order in the field.
    cookie.expiresDate = maxAgeExpiry ? maxAgeExpiry : expiresExpiry;
    return cookie;
}

std::vector<HTTPCookie> HTTPCookie::cookiesWithResponseHeaderFields(const HTTPHeaderFields& fields,
                                                                    const URL& url, double now) {
    std::vector<HTTPCookie> cookies;
    const std::string* joined = headerValue(fields, "Set-Cookie");
    if (!joined) return cookies;
    for (const auto& single : splitJoinedSetCookie(*joined)) {
        if (auto cookie = parseSetCookie(single, url, now)) cookies.push_back(std::move(*cookie));
    }
    return cookies;
}

std::string HTTPCookie::requestHeaderValue(const std::vector<HTTPCookie>& cookies) {
    std::string out;
    for (const auto& cookie : cookies) {
        if (!out.empty()) out += "; ";
        out += cookie.name;
        out += '=';
        out += cookie.value;
    }
    return out;
}

}  // namespace platform
