// Colour texts from the station's configuration: reading never crashes, a colour read is opaque
// with 8-bit channels, white space and new lines around the text change nothing, a leading "#"
// changes nothing, the colour written back as "#RRGGBB" reads as itself, and a text that starts
// with hexadecimal digits gives the last six of them (all ones when they overflow 64 bits).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/screens/HexColor.h"
#include "app/screens/LaunchScreenConfig.h"
#include "platform/util/Hex.h"
#include "platform/util/Trimming.h"

namespace {

void fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
}

// The channel as 0...255, or -1 when it is not a whole number of 255ths.
int channel(double value) {
    const double scaled = value * 255.0;
    const double rounded = std::round(scaled);
    if (!(value >= 0 && value <= 1) || std::fabs(scaled - rounded) > 1e-9) return -1;
    return static_cast<int>(rounded);
}

// The 24 bits a text that starts with hexadecimal digits (after trimming, "#" removal and an
// optional 0x) stands for; nullopt for any other text.
std::optional<uint32_t> expectedBits(std::string_view text) {
    std::string cleaned = platform::stringByTrimmingWhitespaceAndNewlines(text);
    std::erase(cleaned, '#');
    size_t start = 0;
    if (cleaned.size() > 2 && cleaned[0] == '0' && (cleaned[1] == 'x' || cleaned[1] == 'X') &&
        platform::hexDigitValue(cleaned[2]) >= 0)
        start = 2;
    size_t end = start;
    while (end < cleaned.size() && platform::hexDigitValue(cleaned[end]) >= 0) ++end;
    if (end == start) return std::nullopt;
    size_t significant = start;
    while (significant < end && cleaned[significant] == '0') ++significant;
    if (end - significant > 16) return 0xFFFFFF;
    uint32_t bits = 0;
    for (size_t i = end - std::min<size_t>(6, end - start); i < end; ++i)
        bits = bits * 16 + static_cast<uint32_t>(platform::hexDigitValue(cleaned[i]));
    return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto color = app::colorFromHexText(text);

    if (app::colorFromHexText(" \n\t" + text + "\r\n ") != color) fail("white space around changes the colour", text);
    if (!text.empty() && !platform::isWhitespaceOrNewline(static_cast<unsigned char>(text[0])) &&
        app::colorFromHexText("#" + text) != color)
        fail("a leading # changes the colour", text);
    if (app::configuredColor(text) != (text == "null" ? std::nullopt : color)) fail("configured colour differs", text);
    if (app::LaunchScreenConfig::colorFromText(text.c_str()) != color.value_or(platform::UIColor::black()) &&
        text.find('\0') == std::string::npos)
        fail("launch colour differs", text);

    const auto expected = expectedBits(text);
    if (expected && !color) fail("digits give no colour", text);
    if (!color) return 0;
    const int red = channel(color->red), green = channel(color->green), blue = channel(color->blue);
    if (red < 0 || green < 0 || blue < 0 || color->alpha != 1) fail("not an opaque 8-bit colour", text);
    if (expected && static_cast<uint32_t>(red << 16 | green << 8 | blue) != *expected) fail("wrong bits", text);

    char written[8];
    std::snprintf(written, sizeof written, "#%02X%02X%02X", red, green, blue);
    if (app::colorFromHexText(written) != color) fail("written colour reads differently", text);
    return 0;
}
