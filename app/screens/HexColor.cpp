/*
 * Turns configured colour texts into opaque colours in layers: the scanner reports failure as
 * nullopt, the next layer adds the "null" text to that, and the last one puts in system blue.
 */
#include "app/screens/HexColor.h"

#include <algorithm>

#include "platform/util/Hex.h"
#include "platform/util/Trimming.h"

namespace app {

std::optional<platform::UIColor> colorFromHexText(std::string_view text) {
    std::string cleaned = platform::stringByTrimmingWhitespaceAndNewlines(text);
    cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), '#'), cleaned.end());
    const auto scan = platform::scanHexLongLong(cleaned);
    if (!scan) return std::nullopt;
    const uint64_t v = scan->value;
    // "#FF8800" scans to 0xFF8800 and gives 255, 136 and 0. "F80" is not expanded: it reads as
    // 0x000F80, giving 0, 15 and 128.
    return platform::UIColor::colorWithRGBA(((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, 1);
}

std::optional<platform::UIColor> configuredColor(const std::optional<std::string>& text) {
    if (!text || *text == "null") return std::nullopt;
    return colorFromHexText(*text);
}

platform::UIColor accentColor(const std::optional<std::string>& text) {
    return configuredColor(text).value_or(platform::UIColor::systemBlue());
}

}  // namespace app
