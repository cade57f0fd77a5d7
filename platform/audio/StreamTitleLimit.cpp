/*
 * Shortens UTF-8 text to a byte limit at a character boundary.
 */
#include "platform/audio/StreamTitleLimit.h"

namespace platform {

std::string_view cutUTF8(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    // "aé" is 61 C3 A9: with limit 2, text[2] is a continuation byte, so n drops to 1 and "a"
    // remains.
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

std::string_view capStreamTitle(std::string_view title) { return cutUTF8(title, kMaxStreamTitleBytes); }

}  // namespace platform
