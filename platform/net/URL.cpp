/*
 * Builds URL values from text and answers questions about them. The factories parse the text,
 * resolve it against a base when it has no scheme of its own, and freeze the outcome in shared
 * storage. Most accessors then read parts(), which is the resolved form when there is one, and
 * decode on each call; resourceSpecifier and equality work on the text as it was given.
 */
#include "platform/net/URL.h"

#include <cctype>

#include "platform/net/PercentEncoding.h"

namespace platform {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Text that does not decode, for instance because the decoded bytes are not UTF-8, is returned
// still encoded, so accessors have something to show.
std::string decodedOrRaw(const std::string& text) {
    auto decoded = removingPercentEncoding(text);
    return decoded ? *decoded : text;
}

}  // namespace

std::optional<URL> URL::fromString(std::string_view text) {
    if (text.empty()) return std::nullopt;
    auto parts = parseURLParts(text);
    if (!parts) return std::nullopt;
    URL::Storage url;
    url.relative = std::string(text);
    url.relativeParts = std::move(*parts);
    return URL(std::move(url));
}

std::optional<URL> URL::fromString(std::string_view text, const URL& base) {
    auto parts = parseURLParts(text);
    if (!parts) return std::nullopt;
    // Empty text is a valid reference to the base itself, unless the base is empty too.
    if (text.empty() && base.absoluteString().empty()) return std::nullopt;
    URL::Storage url;
    url.relative = std::string(text);
    // A string with a scheme stands on its own; the base is kept only for equality.
    if (!parts->scheme) {
        URLParts resolved = resolveURLParts(*parts, base.parts());
        std::string absolute = joinURLParts(resolved);
        url.resolved = Resolved{std::move(absolute), std::move(resolved)};
    }
    // Moved only now, because the resolution above still reads the parts.
    url.relativeParts = std::move(*parts);
    url.base = std::make_shared<const URL>(base);
    return URL(std::move(url));
}

std::optional<URL> URL::fileURLWithPath(std::string_view absolutePath) {
    if (absolutePath.empty() || absolutePath.front() != '/') return std::nullopt;
    auto encoded = addingPercentEncoding(absolutePath, PercentEncodingSet::urlPathAllowed());
    if (!encoded) return std::nullopt;
    return fromString("file://" + *encoded);
}

// The copy takes the absolute text and parts as its own and has no base, so it can compare unequal
// to the URL it came from.
URL URL::absoluteURL() const {
    if (!storage_->base) return *this;
    URL::Storage url;
    url.relative = absoluteString();
    url.relativeParts = parts();
    return URL(std::move(url));
}

std::optional<std::string> URL::host() const {
    if (!parts().host) return std::nullopt;
    std::string host = *parts().host;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return decodedOrRaw(host);
}

std::optional<int> URL::port() const {
    // At most nine digits, so the number fits an int and std::stoi cannot throw for overflow.
    if (!parts().port || parts().port->empty() || parts().port->size() > 9) return std::nullopt;
    return std::stoi(*parts().port);
}

std::optional<std::string> URL::user() const {
    if (!parts().user) return std::nullopt;
    return decodedOrRaw(*parts().user);
}

std::optional<std::string> URL::password() const {
    if (!parts().password) return std::nullopt;
    return decodedOrRaw(*parts().password);
}

std::string URL::path() const {
    std::string path = decodedOrRaw(parts().path);
    // Drops one "/" at most and leaves the root alone: "/a/" gives "/a", "/" stays "/".
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string URL::resourceSpecifier() const {
    if (!storage_->relativeParts.scheme) return storage_->relative;
    // The + 1 skips the colon: for "mailto:a@b" the scheme has 6 characters and the rest starts at
    // 7.
    return storage_->relative.substr(storage_->relativeParts.scheme->size() + 1);
}

// path() has already dropped a trailing "/", so "/a/b/" gives "b". The root gives "/", an empty
// path gives "".
std::string URL::lastPathComponent() const {
    std::string path = this->path();
    if (path == "/") return path;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool URL::isFileURL() const { return parts().scheme && equalsIgnoringCase(*parts().scheme, "file"); }

bool URL::hasHTTPScheme() const {
    return parts().scheme &&
           (equalsIgnoringCase(*parts().scheme, "http") || equalsIgnoringCase(*parts().scheme, "https"));
}

bool URL::operator==(const URL& other) const {
    if (storage_ == other.storage_) return true;
    if (storage_->relative != other.storage_->relative) return false;
    const URL* base = baseURL();
    const URL* otherBase = other.baseURL();
    if (!base || !otherBase) return !base && !otherBase;
    return *base == *otherBase;
}

}  // namespace platform
