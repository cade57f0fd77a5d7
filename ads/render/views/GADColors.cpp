/*
 * Converts between packed hexadecimal numbers and colour components, with the text reader going
 * through the number reader.
 */
#include "ads/render/views/GADColors.h"

#include "platform/util/Hex.h"

platform::UIColor GADColorWithRGBAHex(uint32_t value, double alpha) {
    // Only the low 24 bits count: 0xFF8000 gives red 255/255 = 1, green 128/255, about 0.502, and
    // blue 0.
    return platform::UIColor::colorWithRGBA(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
                                            (value & 0xFF) / 255.0, alpha);
}

std::optional<platform::UIColor> GADColorFromHexString(std::string_view text) {
    if (text.empty()) return std::nullopt;
    size_t start = 0;
    while (start < text.size() && (text[start] == '#' || text[start] == ' ' || text[start] == '\t' ||
                                   text[start] == '\n' || text[start] == '\r')) {
        ++start;
    }
    std::optional<platform::HexScan> scan = platform::scanHexInt(text.substr(start));
    if (!scan) return std::nullopt;
    return GADColorWithRGBAHex(static_cast<uint32_t>(scan->value), 1);
}

uint32_t GADRGBAHexFromColor(const platform::UIColor& color) {
    // The cast truncates and does not round: 0.5 * 255 = 127.5 becomes 0x7F. The mask confines a
    // component to its own byte before the shifts.
    auto byte = [](double component) { return static_cast<uint32_t>(static_cast<int>(component * 255)) & 0xFF; };
    return byte(color.red) << 24 | byte(color.green) << 16 | byte(color.blue) << 8 | byte(color.alpha);
}
