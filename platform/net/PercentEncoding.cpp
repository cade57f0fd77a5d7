#include "platform/net/PercentEncoding.h"

namespace platform {
namespace {

constexpr std::string_view kAlnum =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

PercentEncodingSet alnumPlus(std::string_view extra) {
    return PercentEncodingSet::fromCharacters(kAlnum).adding(extra);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

PercentEncodingSet PercentEncodingSet::fromCharacters(std::string_view characters) {
    return PercentEncodingSet().adding(characters);
}

PercentEncodingSet PercentEncodingSet::adding(std::string_view characters) const {
    PercentEncodingSet result = *this;
    for (unsigned char c : characters) {
        if (c < 128) result.bits_.set(c);
    }
    return result;
}

PercentEncodingSet PercentEncodingSet::removing(std::string_view characters) const {
    PercentEncodingSet result = *this;
    for (unsigned char c : characters) {
        if (c < 128) result.bits_.reset(c);
    }
    return result;
}

const PercentEncodingSet& PercentEncodingSet::urlUserAllowed() {
    static const PercentEncodingSet set = alnumPlus("!$&'()*+,-.;=_~");
    return set;
}
const PercentEncodingSet& PercentEncodingSet::urlPasswordAllowed() {
    static const PercentEncodingSet set = alnumPlus("!$&'()*+,-.;=_~");
    return set;
}
const PercentEncodingSet& PercentEncodingSet::urlHostAllowed() {
    static const PercentEncodingSet set = alnumPlus("!$&'()*+,-.:;=[]_~");
    return set;
}
const PercentEncodingSet& PercentEncodingSet::urlPathAllowed() {
    static const PercentEncodingSet set = alnumPlus("!$&'()*+,-./:=@_~");
    return set;
}
const PercentEncodingSet& PercentEncodingSet::urlQueryAllowed() {
    static const PercentEncodingSet set = alnumPlus("!$&'()*+,-./:;=?@_~");
    return set;
}
const PercentEncodingSet& PercentEncodingSet::urlFragmentAllowed() {
    static const PercentEncodingSet set = alnumPlus("!$&'()*+,-./:;=?@_~");
    return set;
}

bool isValidUTF8(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= n) return false;
            const unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

std::optional<std::string> addingPercentEncoding(std::string_view text,
                                                 const PercentEncodingSet& allowed) {
    if (!isValidUTF8(text)) return std::nullopt;
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (allowed.contains(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

std::optional<std::string> removingPercentEncoding(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    if (!isValidUTF8(out)) return std::nullopt;
    return out;
}

}  // namespace platform
