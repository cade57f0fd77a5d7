#include "platform/util/Hex.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(HexTest, Encode) {
    const std::vector<uint8_t> bytes = {0x00, 0x0F, 0xA5, 0xFF};
    EXPECT_EQ(hexEncode(bytes), "000fa5ff");
    EXPECT_EQ(hexEncode(bytes, HexCase::Upper), "000FA5FF");
    EXPECT_EQ(hexEncode(std::vector<uint8_t>{}), "");
}

TEST(HexTest, ScanLongLong) {
    struct Case {
        const char* text;
        std::optional<uint64_t> value;
        size_t consumed;
        bool overflow;
    };
    const Case cases[] = {
        {"ff", 0xFF, 2, false},
        {"0xFF", 0xFF, 4, false},
        {"0XaBc", 0xABC, 5, false},
        {"  \n\t1f rest", 0x1F, 6, false},
        {"12g4", 0x12, 2, false},
        {"\xc2\xa0\xe2\x80\xa8" "Ab", 0xAB, 7, false},  // no-break space and line separator skipped
        {"\xe2\x80\x8b" "Ab", std::nullopt, 0, false},        // zero-width space is not white space
        {"#fff", std::nullopt, 0, false},
        {"", std::nullopt, 0, false},
        {"   ", std::nullopt, 0, false},
        {"0x", 0, 1, false},      // "0" then a non-digit
        {"0xg", 0, 1, false},
        {"-1", std::nullopt, 0, false},
        {"ffffffffffffffff", UINT64_MAX, 16, false},
        {"10000000000000000", UINT64_MAX, 17, true},
        {"0x123456789abcdef01 tail", UINT64_MAX, 19, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto scan = scanHexLongLong(c.text);
        ASSERT_EQ(scan.has_value(), c.value.has_value());
        if (scan) {
            EXPECT_EQ(scan->value, *c.value);
            EXPECT_EQ(scan->consumed, c.consumed);
            EXPECT_EQ(scan->overflow, c.overflow);
        }
    }
}

TEST(HexTest, ScanIntSaturatesAt32Bits) {
    const auto fits = scanHexInt("0xFFFFFFFF");
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->value, 0xFFFFFFFFu);
    EXPECT_FALSE(fits->overflow);
    const auto over = scanHexInt("100000000");
    ASSERT_TRUE(over);
    EXPECT_EQ(over->value, 0xFFFFFFFFu);
    EXPECT_TRUE(over->overflow);
    EXPECT_EQ(over->consumed, 9u);
}

}  // namespace
}  // namespace platform
