#include "platform/net/HTTPHeaderFields.h"

#include <algorithm>

namespace platform {
namespace {

// Field names are ASCII tokens: the C library's tolower would consult the locale for each byte.
unsigned char asciiLower(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

}  // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const unsigned char x = asciiLower(a[i]);
        const unsigned char y = asciiLower(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

const std::string* headerValue(const HTTPHeaderFields& fields, std::string_view name) {
    auto it = fields.find(name);
    return it == fields.end() ? nullptr : &it->second;
}

}  // namespace platform
