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

std::string decodedOrRaw(const std::string& text) {
    auto decoded = removingPercentEncoding(text);
    return decoded ? *decoded : text;
}

}  // namespace

std::optional<URL> URL::fromString(std::string_view text) {
    if (text.empty()) return std::nullopt;
    auto parts = parseURLParts(text);
    if (!parts) return std::nullopt;
    URL url;
    url.relative_ = std::string(text);
    url.absolute_ = url.relative_;
    url.relativeParts_ = *parts;
    url.parts_ = std::move(*parts);
    return url;
}

std::optional<URL> URL::fromString(std::string_view text, const URL& base) {
    auto parts = parseURLParts(text);
    if (!parts) return std::nullopt;
    if (text.empty() && base.absolute_.empty()) return std::nullopt;
    URL url;
    url.relative_ = std::string(text);
    url.relativeParts_ = *parts;
    if (parts->scheme) {
        // A string with a scheme stands on its own; the base is kept only for equality.
        url.parts_ = *parts;
        url.absolute_ = url.relative_;
    } else {
        url.parts_ = resolveURLParts(*parts, base.parts_);
        url.absolute_ = joinURLParts(url.parts_);
    }
    url.base_ = std::make_shared<const URL>(base);
    return url;
}

std::optional<URL> URL::fileURLWithPath(std::string_view absolutePath) {
    if (absolutePath.empty() || absolutePath.front() != '/') return std::nullopt;
    auto encoded = addingPercentEncoding(absolutePath, PercentEncodingSet::urlPathAllowed());
    if (!encoded) return std::nullopt;
    return fromString("file://" + *encoded);
}

URL URL::absoluteURL() const {
    if (!base_) return *this;
    URL url;
    url.relative_ = absolute_;
    url.absolute_ = absolute_;
    url.relativeParts_ = parts_;
    url.parts_ = parts_;
    return url;
}

std::optional<std::string> URL::host() const {
    if (!parts_.host) return std::nullopt;
    std::string host = *parts_.host;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return decodedOrRaw(host);
}

std::optional<int> URL::port() const {
    if (!parts_.port || parts_.port->empty() || parts_.port->size() > 9) return std::nullopt;
    return std::stoi(*parts_.port);
}

std::optional<std::string> URL::user() const {
    if (!parts_.user) return std::nullopt;
    return decodedOrRaw(*parts_.user);
}

std::optional<std::string> URL::password() const {
    if (!parts_.password) return std::nullopt;
    return decodedOrRaw(*parts_.password);
}

std::string URL::path() const {
    std::string path = decodedOrRaw(parts_.path);
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string URL::resourceSpecifier() const {
    if (!relativeParts_.scheme) return relative_;
    return relative_.substr(relativeParts_.scheme->size() + 1);
}

std::string URL::lastPathComponent() const {
    std::string path = this->path();
    if (path == "/") return path;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool URL::isFileURL() const { return parts_.scheme && equalsIgnoringCase(*parts_.scheme, "file"); }

bool URL::hasHTTPScheme() const {
    return parts_.scheme &&
           (equalsIgnoringCase(*parts_.scheme, "http") || equalsIgnoringCase(*parts_.scheme, "https"));
}

bool URL::operator==(const URL& other) const {
    if (relative_ != other.relative_) return false;
    if (!base_ || !other.base_) return !base_ && !other.base_;
    return *base_ == *other.base_;
}

}  // namespace platform
