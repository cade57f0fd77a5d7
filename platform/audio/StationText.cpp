/*
 * Turns raw title bytes into UTF-8 in two passes: the first settles one encoding for the whole
 * text, the second replaces each control character with a space.
 */
#include "platform/audio/StationText.h"

#include "platform/util/TextEncoding.h"

namespace platform {

std::string decodeStationText(std::string_view bytes) {
    const std::string text = isValidUTF8(bytes) ? std::string(bytes) : stringFromWindows1252(bytes);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b < 0x20 && b != '\t') || b == 0x7F) {
            out += ' ';
            continue;
        }
        // In valid UTF-8, C1 controls (U+0080..U+009F) are exactly C2 80..C2 9F.
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // The pair C2 85 becomes one space; its second byte is skipped too, since alone it
            // would be invalid UTF-8.
            out += ' ';
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

}  // namespace platform
