/*
 * Splits URL text into percent-encoded parts, joins parts into text and resolves a reference
 * against a base, without decoding any escape. Parsing cuts off the fragment, then the query,
 * scheme and authority, and takes the remainder as the path; a piece with a character it may not
 * hold makes the whole parse return nullopt. Absent and empty parts stay distinct, so "a?" has an
 * empty query and joins back with its "?". Resolution works on parts that are already split and
 * cleans merged paths through removeDotSegments.
 */
#include "platform/net/URLParts.h"

#include <cctype>

namespace platform {
namespace {

// The cast is needed because a byte above 0x7F is negative where char is signed, and the cctype
// functions are undefined for negative values other than EOF.
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool isUnreservedOrSubDelim(char c) {
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    switch (c) {
        case '-': case '.': case '_': case '~':
        case '!': case '$': case '&': case '\'': case '(': case ')':
        case '*': case '+': case ',': case ';': case '=':
            return true;
        default:
            return false;
    }
}

// Characters allowed in a part, besides "%XX" escapes.
bool validPart(std::string_view text, std::string_view extra) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // In "a%4" i is 1 and the size is 3, so i + 2 reaches the end and the text is refused
            // before text[i + 2] is read.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
            continue;
        }
        if (isUnreservedOrSubDelim(c)) continue;
        if (extra.find(c) != std::string_view::npos) continue;
        return false;
    }
    return true;
}

bool validIPv6Literal(std::string_view inner) {
    // Hex groups, colons and an embedded IPv4 tail; a zone identifier is written "%25zone".
    if (inner.empty()) return false;
    const size_t zone = inner.find("%25");
    std::string_view address = inner.substr(0, zone);
    if (address.find(':') == std::string_view::npos) return false;
    for (char c : address) {
        if (!isHex(c) && c != ':' && c != '.') return false;
    }
    if (zone != std::string_view::npos) {
        std::string_view id = inner.substr(zone + 3);
        if (id.empty() || !validPart(id, "")) return false;
    }
    return true;
}

// Fills parts as it goes, so after a false return they may be half set; parseURLParts then drops
// them by returning nullopt.
bool parseAuthority(std::string_view authority, URLParts& parts) {
    // Splitting at the last '@' leaves an earlier one in the user info, where validPart refuses
    // it: "a@b@c" fails on "a@b".
    const size_t at = authority.rfind('@');
    std::string_view hostPort = authority;
    if (at != std::string_view::npos) {
        std::string_view userInfo = authority.substr(0, at);
        hostPort = authority.substr(at + 1);
        if (!validPart(userInfo, ":")) return false;
        const size_t colon = userInfo.find(':');
        if (colon == std::string_view::npos) {
            parts.user = std::string(userInfo);
        } else {
            parts.user = std::string(userInfo.substr(0, colon));
            parts.password = std::string(userInfo.substr(colon + 1));
        }
    }
    std::string_view host = hostPort;
    std::optional<std::string_view> port;
    if (!hostPort.empty() && hostPort.front() == '[') {
        const size_t close = hostPort.find(']');
        if (close == std::string_view::npos) return false;
        if (!validIPv6Literal(hostPort.substr(1, close - 1))) return false;
        host = hostPort.substr(0, close + 1);
        std::string_view rest = hostPort.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
        }
    } else {
        // Without brackets a host cannot hold a colon: "a:b:80" splits into "a:b" and "80", and
        // validPart then refuses the host.
        const size_t colon = hostPort.rfind(':');
        if (colon != std::string_view::npos) {
            host = hostPort.substr(0, colon);
            port = hostPort.substr(colon + 1);
        }
        if (!validPart(host, "")) return false;
    }
    if (port) {
        for (char c : *port) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        }
        parts.port = std::string(*port);
    }
    parts.host = std::string(host);
    return true;
}

}  // namespace

bool isValidURLScheme(std::string_view scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
    for (char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

std::optional<URLParts> parseURLParts(std::string_view text) {
    URLParts parts;
    std::string_view rest = text;

    // The fragment goes first because it may contain '?', ':' and '/', which the later searches
    // would take for delimiters. A second '#' ends up inside it and is refused.
    const size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        std::string_view fragment = rest.substr(hash + 1);
        if (!validPart(fragment, ":@/?")) return std::nullopt;
        parts.fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    const size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        std::string_view query = rest.substr(question + 1);
        if (!validPart(query, ":@/?")) return std::nullopt;
        parts.query = std::string(query);
        rest = rest.substr(0, question);
    }
    const size_t colon = rest.find(':');
    if (colon != std::string_view::npos) {
        const size_t slash = rest.find('/');
        std::string_view candidate = rest.substr(0, colon);
        // A colon after a slash belongs to the path, as in "a/b:c", and so does one after an
        // invalid scheme: "1a:b" is all path.
        if ((slash == std::string_view::npos || colon < slash) && isValidURLScheme(candidate)) {
            parts.scheme = std::string(candidate);
            rest = rest.substr(colon + 1);
        }
    }
    if (rest.substr(0, 2) == "//") {
        rest = rest.substr(2);
        const size_t end = rest.find('/');
        std::string_view authority = rest.substr(0, end);
        if (!parseAuthority(authority, parts)) return std::nullopt;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    if (!validPart(rest, ":@/")) return std::nullopt;
    parts.path = std::string(rest);
    return parts;
}

std::string joinURLParts(const URLParts& parts) {
    std::string out;
    if (parts.scheme) {
        out += *parts.scheme;
        out += ':';
    }
    if (parts.hasAuthority()) {
        out += "//";
        if (parts.user || parts.password) {
            out += parts.user.value_or("");
            if (parts.password) {
                out += ':';
                out += *parts.password;
            }
            out += '@';
        }
        out += parts.host.value_or("");
        if (parts.port) {
            out += ':';
            out += *parts.port;
        }
    }
    if (!parts.hasAuthority() && parts.path.rfind("//", 0) == 0) {
        // Without an authority such a path would read back as one (RFC 3986, 5.2.4).
        out += "/.";
    } else if (!parts.scheme && !parts.hasAuthority()) {
        // A colon in the first segment would read back as a scheme.
        const size_t colon = parts.path.find(':');
        // With no slash, find returns npos, the largest size_t, so the comparison still holds and
        // "a:b" is written "./a:b".
        if (colon != std::string::npos && colon < parts.path.find('/') &&
            isValidURLScheme(std::string_view(parts.path).substr(0, colon))) {
            out += "./";
        }
    }
    out += parts.path;
    if (parts.query) {
        out += '?';
        out += *parts.query;
    }
    if (parts.fragment) {
        out += '#';
        out += *parts.fragment;
    }
    return out;
}

// Moves segments from in to out, along with their leading slashes, and lets ".." drop the last one
// moved. For "/a/b/../c", out grows to "/a/b", the ".." cuts it to "/a", and "/c" makes it "/a/c".
std::string removeDotSegments(std::string_view input) {
    std::string in(input);
    std::string out;
    while (!in.empty()) {
        if (in.rfind("../", 0) == 0) {
            in.erase(0, 3);
        } else if (in.rfind("./", 0) == 0) {
            in.erase(0, 2);
        } else if (in.rfind("/./", 0) == 0) {
            in.erase(0, 2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.rfind("/../", 0) == 0 || in == "/..") {
            in = in == "/.." ? "/" : in.substr(3);
            // At the root there is nothing to drop: out is empty, the erase does nothing, and
            // "/../x" becomes "/x".
            const size_t last = out.rfind('/');
            out.erase(last == std::string::npos ? 0 : last);
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            // The search skips a leading slash; finding that one would give next the value 0, move
            // nothing and loop forever.
            const size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            out += in.substr(0, next);
            in.erase(0, next == std::string::npos ? in.size() : next);
        }
    }
    return out;
}

URLParts resolveURLParts(const URLParts& r, const URLParts& base) {
    URLParts t;
    auto copyAuthority = [&t](const URLParts& from) {
        t.user = from.user;
        t.password = from.password;
        t.host = from.host;
        t.port = from.port;
    };
    if (r.scheme) {
        t = r;
        t.path = removeDotSegments(r.path);
        return t;
    }
    if (r.hasAuthority()) {
        copyAuthority(r);
        t.path = removeDotSegments(r.path);
        t.query = r.query;
    } else {
        if (r.path.empty()) {
            t.path = base.path;
            t.query = r.query ? r.query : base.query;
        } else {
            if (r.path[0] == '/') {
                t.path = removeDotSegments(r.path);
            } else {
                std::string merged;
                if (base.hasAuthority() && base.path.empty()) {
                    merged = "/" + r.path;
                } else {
                    // The reference replaces what follows the base's last slash: "/b/c/d" with
                    // "../g" merges to "/b/c/../g" and resolves to "/b/g".
                    const size_t last = base.path.rfind('/');
                    merged = (last == std::string::npos ? std::string() : base.path.substr(0, last + 1)) + r.path;
                }
                t.path = removeDotSegments(merged);
            }
            t.query = r.query;
        }
        copyAuthority(base);
    }
    t.scheme = base.scheme;
    t.fragment = r.fragment;
    return t;
}

}  // namespace platform
