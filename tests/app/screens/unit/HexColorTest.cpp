// Configured colour texts: what the main screen's accent colour and the launch screen's
// background make of them, and what each falls back to.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/screens/HexColor.h"
#include "app/screens/LaunchScreenConfig.h"

namespace {

platform::UIColor rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }

TEST(HexColor, AccentColorReadsTheTextOrFallsBackToSystemBlue) {
    const auto orange = rgb(0xFF, 0x88, 0x00);
    const auto blue = platform::UIColor::systemBlue();
    struct Case {
        std::optional<std::string> text;
        platform::UIColor expected;
    };
    const Case cases[] = {
        {"FF8800", orange},
        {"#FF8800", orange},
        {"  #ff8800\n", orange},
        {"##FF#8800", orange},
        {"0xFF8800", orange},
        {"1234", rgb(0, 0x12, 0x34)},
        // Only the low 24 bits count: an eight-digit text drops its first byte.
        {"AABBCCDD", rgb(0xBB, 0xCC, 0xDD)},
        // The scan stops at the first character that is no hexadecimal digit.
        {"a7e2e5zz", rgb(0xA7, 0xE2, 0xE5)},
        {std::nullopt, blue},
        {"null", blue},
        {"", blue},
        {"   ", blue},
        {"xyz", blue},
        {"#", blue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(absent)"));
        EXPECT_EQ(app::accentColor(c.text), c.expected);
    }
}

TEST(HexColor, LaunchBackgroundFallsBackToBlack) {
    EXPECT_EQ(app::LaunchScreenConfig::colorFromText(" ##a7e2e5 "), rgb(0xA7, 0xE2, 0xE5));
    EXPECT_EQ(app::LaunchScreenConfig::colorFromText("xyz"), platform::UIColor::black());
    EXPECT_EQ(app::LaunchScreenConfig::colorFromText(""), platform::UIColor::black());
    EXPECT_EQ(app::LaunchScreenConfig::shared().backgroundColor, rgb(0xA7, 0xE2, 0xE5));
}

}  // namespace
