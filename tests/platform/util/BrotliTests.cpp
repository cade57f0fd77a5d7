#include "platform/util/Brotli.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(BrotliTest, RoundTrip) {
    std::string body;
    for (int i = 0; i < 200; ++i) {
        body += "{\"ad_unit\":\"/1234/banner\",\"slot\":" + std::to_string(i) + "},";
    }
    const std::string unicode = "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5";
    for (const std::string& text : {body, unicode, std::string("x")}) {
        SCOPED_TRACE(text.substr(0, 16));
        const auto compressed = brotliCompress(bytes(text));
        ASSERT_TRUE(compressed);
        EXPECT_EQ(brotliDecompress(*compressed, text.size()), bytes(text));
    }
    const auto compressed = brotliCompress(bytes(body));
    EXPECT_LT(compressed->size(), body.size() / 10);
}

TEST(BrotliTest, CapacityLimitsTheEncodedForm) {
    // Short text grows when compressed, so it does not fit in a buffer of its own size.
    EXPECT_EQ(brotliCompress(bytes("ab"), 2), std::nullopt);
    EXPECT_EQ(brotliCompress({}, 0), std::nullopt);
    const auto empty = brotliCompress({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(brotliDecompress(*empty, 0), std::vector<uint8_t>{});

    const std::string repetitive(4000, 'a');
    const auto fits = brotliCompress(bytes(repetitive), repetitive.size());
    ASSERT_TRUE(fits);
    EXPECT_EQ(brotliDecompress(*fits, repetitive.size()), bytes(repetitive));
}

TEST(BrotliTest, DecompressRejectsBadStreams) {
    const std::string text(10000, 'z');
    const auto compressed = *brotliCompress(bytes(text));
    auto truncated = compressed;
    truncated.pop_back();
    auto trailing = compressed;
    trailing.push_back(0x42);

    struct Case {
        const char* name;
        std::vector<uint8_t> input;
        size_t limit;
    };
    const Case cases[] = {
        {"empty", {}, 100},
        {"garbage", bytes("this is not brotli"), 100},
        {"truncated", truncated, text.size()},
        {"trailing bytes", trailing, text.size()},
        {"over the output limit", compressed, text.size() - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(brotliDecompress(c.input, c.limit), std::nullopt);
    }
}

}  // namespace
}  // namespace platform
