// The native media option's request parameter for each aspect ratio, and its copy.
#include <gtest/gtest.h>

#include "ads/native/options/GADNativeAdMediaAdLoaderOptions.h"

using platform::Value;

TEST(NativeMediaAdLoaderOptions, EachNamedRatioAsksForItsOrientationAndOthersAskForNothing) {
    struct Case {
        // A plain integer, so the table can also hold numbers outside the named ratios.
        int64_t ratio;
        std::optional<Value::Dictionary> parameters;
    };
    // Ratios 1 to 4 each have a word of their own. 0, 5 and -1 lie on either side of that range
    // and must give no dictionary at all, rather than one with an empty entry.
    const Case cases[] = {
        {0, std::nullopt},
        {1, Value::Dictionary{{"native_media_orientation", Value("any")}}},
        {2, Value::Dictionary{{"native_media_orientation", Value("landscape")}}},
        {3, Value::Dictionary{{"native_media_orientation", Value("portrait")}}},
        {4, Value::Dictionary{{"native_media_orientation", Value("square")}}},
        {5, std::nullopt},
        {-1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        // A new option for each row, so a ratio from the row before cannot linger.
        GADNativeAdMediaAdLoaderOptions options;
        options.setMediaAspectRatio(c.ratio);
        EXPECT_EQ(options.requestParameters(), c.parameters);
    }
    EXPECT_EQ(GADNativeAdMediaAdLoaderOptions().requestParameters(), std::nullopt) << "the default asks for nothing";
}

TEST(NativeMediaAdLoaderOptions, ACopyKeepsTheRatio) {
    GADNativeAdMediaAdLoaderOptions options;
    // 3 is not a default that a fresh object would also have: the default asks for nothing, 3 for
    // "portrait".
    options.setMediaAspectRatio(3);
    auto copy = std::dynamic_pointer_cast<GADNativeAdMediaAdLoaderOptions>(options.copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->mediaAspectRatio(), 3);
    options.setMediaAspectRatio(2);
    EXPECT_EQ(copy->mediaAspectRatio(), 3) << "a copy, not the same object";
}
