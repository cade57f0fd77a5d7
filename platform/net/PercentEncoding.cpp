/*
 * Converts text to percent-encoded form and back, byte by byte, with a 128-bit table deciding
 * which ASCII characters stay as they are. The URL component sets start from the letters and
 * digits and add the punctuation of their component. Encoding consults such a set, decoding needs
 * none. Both directions insist on valid UTF-8: encoding checks its input first, decoding checks
 * its finished output.
 */
#include "platform/net/PercentEncoding.h"

#include "platform/util/TextEncoding.h"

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

// Works on a copy, so a shared component set can be the starting point without being changed.
PercentEncodingSet PercentEncodingSet::adding(std::string_view characters) const {
    PercentEncodingSet result = *this;
    for (unsigned char c : characters) {
        // Bytes from 128 up are skipped; bitset::set would throw std::out_of_range for them.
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
            // High four bits first: a space, 0x20, becomes "%20". "%" is in none of the component
            // sets, so with them "%20" becomes "%2520".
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
        // Both digits must exist: in "%4", i is 0 and 0 + 2 reaches the size 2, so the text is
        // refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Together with the loop's ++i this passes the whole escape, so "%2541" gives "%41" and is
        // not decoded twice.
        i += 2;
    }
    // Checked on the whole result because one character may span several escapes: "%C3%A9" is
    // valid, "%C3" alone is not.
    if (!isValidUTF8(out)) return std::nullopt;
    return out;
}

}  // namespace platform
