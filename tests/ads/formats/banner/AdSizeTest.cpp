// Ad sizes: making, comparing, validating, resolving, describing, boxing and dictionaries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ErrorReports.h"
#include "ads/formats/banner/GADAdSize.h"
#include "ads/request/signals/GADDeviceOrientationSignalCache.h"

namespace {

using namespace platform;

// Checks the free functions that work on GADAdSize, a CGSize paired with a word of flags. The
// tests are mostly tables run in a loop, and the flags decide how the stored width and height
// count: the smart banner flags make them irrelevant, while the fluid flag keeps them. Resolution
// also depends on the device, so those tests set the idiom or put up a window before they ask for
// a size. The last test needs a process whose main thread has not yet read the screen, and starts
// itself again in one.
class AdSizes : public adstest::AdsUITest {};

// Both sides are checked without stopping, so a wrong width does not hide a wrong height. A
// failure is reported at these lines and not at the caller's, which is why the looping callers set
// a SCOPED_TRACE that names the row.
void expectSize(const CGSize& size, double width, double height) {
    EXPECT_EQ(size.width, width);
    EXPECT_EQ(size.height, height);
}

TEST_F(AdSizes, FromCGSizeGivesNamedSizesElseCustom) {
    struct Case {
        double width, height;
        uint64_t flags;
        const char* description;
    };
    // A named size needs an exact match on both sides and has no flags: 320 x 50 is the banner,
    // while 321 x 50, one point wider, is custom and gets 0x01. The pair -1, -1 gives the invalid
    // size with flags 0, not a custom size. Whole numbers are printed without decimals, and 100.5
    // keeps its fraction.
    const Case cases[] = {
        {320, 50, 0x00, "GADAdSizeBanner"},
        {320, 100, 0x00, "GADAdSizeLargeBanner"},
        {300, 250, 0x00, "GADAdSizeMediumRectangle"},
        {468, 60, 0x00, "GADAdSizeFullBanner"},
        {728, 90, 0x00, "GADAdSizeLeaderboard"},
        {120, 600, 0x00, "GADAdSizeSkyscraper"},
        {-1, -1, 0x00, "GADAdSizeInvalid"},
        {321, 50, 0x01, "Custom GADAdSize: {321, 50}"},
        {100, 40, 0x01, "Custom GADAdSize: {100, 40}"},
        {100.5, 40, 0x01, "Custom GADAdSize: {100.5, 40}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const GADAdSize size = GADAdSizeFromCGSize(c.width, c.height);
        EXPECT_EQ(size.flags, c.flags);
        expectSize(size.size, c.width, c.height);
        EXPECT_EQ(GADAdSizeDescription(size), c.description);
    }
}

TEST_F(AdSizes, DescriptionsOfFlaggedSizes) {
    struct Case {
        GADAdSize size;
        const char* description;
    };
    // The smart banners are named by their flags, so 300 x 20 with 0x12 reads the same as 0 x 0.
    // The fluid name is for a zero size, and 300 x 0 with 0x20 is printed with its numbers. A full
    // width size shows its height with six decimals. Other flags are appended in hexadecimal
    // without a prefix, so 0x88 ends as "88".
    const Case cases[] = {
        {{{0, 0}, 0x12}, "GADAdSizeSmartBannerPortrait"},
        {{{300, 20}, 0x12}, "GADAdSizeSmartBannerPortrait"},
        {{{0, 0}, 0x1A}, "GADAdSizeSmartBannerLandscape"},
        {{{0, 0}, 0x20}, "GADAdSizeFluid"},
        {{{0, 70}, 0x03}, "Full width GADAdSize with height: 70.000000"},
        {{{300, 0}, 0x20}, "Fluid GADAdSize: {300, 0}"},
        {{{320, 50}, 0x40}, "GADAdSize: {320, 50}, 40"},
        {{{320, 90}, 0x88}, "GADAdSize: {320, 90}, 88"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(GADAdSizeDescription(c.size), c.description);
    }
}

TEST_F(AdSizes, Equality) {
    struct Case {
        GADAdSize a, b;
        bool equal;
    };
    // Flags must match in every row that counts as equal, so 320 x 50 with 0 differs from 320 x 50
    // with 0x01. With smart banner flags the stored numbers are ignored: 0 x 0 and 300 x 70 are
    // equal under 0x12. Fluid sizes do compare their numbers, so 0 x 0 and 300 x 0 differ under
    // 0x20.
    const Case cases[] = {
        {{{320, 50}, 0}, {{320, 50}, 0}, true},        {{{320, 50}, 0}, {{320, 50}, 0x01}, false},
        {{{100, 40}, 0x01}, {{100, 40}, 0x20}, false}, {{{0, 0}, 0x12}, {{300, 70}, 0x12}, true},
        {{{0, 0}, 0x1A}, {{10, 10}, 0x1A}, true},      {{{0, 0}, 0x12}, {{0, 0}, 0x1A}, false},
        {{{0, 0}, 0x20}, {{300, 0}, 0x20}, false},     {{{100, 40}, 0x01}, {{100, 41}, 0x01}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GADAdSizeEqualToAdSize(c.a, c.b), c.equal)
            << GADAdSizeDescription(c.a) << " vs " << GADAdSizeDescription(c.b);
    }
}

TEST_F(AdSizes, ValidityAndItsError) {
    struct Case {
        GADAdSize size;
        bool valid;
    };
    // Invalid means exactly -1 x -1 with flags 0. Setting 0x01 on the same numbers makes the size
    // valid, and so does changing one side to 0. A valid size can therefore still have a zero or
    // negative side, and callers cannot take validity to mean that there is something to show.
    const Case cases[] = {
        {{{-1, -1}, 0}, false}, {{{-1, -1}, 0x01}, true}, {{{0, 0}, 0}, true},
        {{{-1, 0}, 0}, true},   {{{0, 0}, 0x20}, true},   {{{320, 50}, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(GADAdSizeDescription(c.size));
        EXPECT_EQ(GADAdSizeIsValid(c.size), c.valid);
        // A fresh error for each row, so has_value() tells what this call did: it is filled for an
        // invalid size and stays empty for a valid one.
        std::optional<Error> error;
        EXPECT_EQ(GADAdSizeIsValidWithError(c.size, &error), c.valid);
        EXPECT_EQ(error.has_value(), !c.valid);
        if (error) {
            EXPECT_EQ(error->domain(), "com.zivire.vorov");
            EXPECT_EQ(error->code(), 12);
            EXPECT_EQ(error->localizedDescription(), "Invalid ad size.");
        }
    }
    // The error argument is optional: with a null pointer the answer is still given.
    EXPECT_FALSE(GADAdSizeIsValidWithError(GADAdSizeInvalid, nullptr));
}

TEST_F(AdSizes, FlagTestsAndMakers) {
    struct Case {
        GADAdSize size;
        uint64_t flags;
        bool fluid, landscape, inlineAdaptive;
    };
    // The first argument of the inline maker adds the landscape bit: 0x80 with 0x08 gives 0x88.
    // The landscape smart banner holds the same bit, since 0x1A is 0x12 with 0x08, so
    // GADAdSizeIsLandscape is true for both. An anchored adaptive size, 0x40, does not count as
    // inline.
    const Case cases[] = {
        {GADAdSizeMakeFluid(300, 0), 0x20, true, false, false},
        {GADAdSizeMakeAnchoredAdaptive(390, 61), 0x40, false, false, false},
        {GADAdSizeMakeInlineAdaptive(false, 390, 400), 0x80, false, false, true},
        {GADAdSizeMakeInlineAdaptive(true, 390, 400), 0x88, false, true, true},
        {GADAdSizeSmartBannerLandscape, 0x1A, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(c.size.flags, c.flags);
        EXPECT_EQ(GADAdSizeIsFluid(c.size), c.fluid);
        EXPECT_EQ(GADAdSizeIsLandscape(c.size), c.landscape);
        EXPECT_EQ(GADAdSizeIsInlineAdaptive(c.size), c.inlineAdaptive);
    }
    // Each pair is the flags handed in and the flags expected on a 300 x 70 size that starts as
    // custom, 0x01. Adaptive flags replace the custom bit instead of joining it, so 0x40 gives
    // 0x40 and not 0x41. The fluid flag 0x20 and the flag 0x02 are not adaptive and leave 0x01 as
    // it was.
    const std::pair<uint64_t, uint64_t> applied[] = {{0x40, 0x40}, {0x80, 0x80}, {0x88, 0x88}, {0x20, 0x01}, {0x02, 0x01}};
    for (const auto& [flags, expected] : applied) {
        SCOPED_TRACE(flags);
        const GADAdSize carried = GADAdSizeApplyingAdaptiveFlags({{300, 70}, 0x01}, flags);
        EXPECT_EQ(carried.flags, expected);
        expectSize(carried.size, 300, 70);
    }
}

// The phone's portrait screen is 390 x 844, the pad's 820 x 1180.
TEST_F(AdSizes, ResolutionOnPhoneAndPad) {
    struct Case {
        UIUserInterfaceIdiom idiom;
        GADAdSize size;
        double width, height;
    };
    // A size that cannot be resolved becomes 0 x 0: 100 x 100 without flags is no named size, yet
    // with 0x01 it is kept. Smart banners take the screen side of their own orientation, so the
    // landscape one is 844 wide although the screen is upright; its height is 32 on the phone and
    // 90 on the pad. Full width needs 0x02 and 0x01 together to keep the height 70, and 0x02 alone
    // gives zero. Adaptive sizes are not cut to the screen: 500 stays 500 on a screen 390 wide.
    const Case cases[] = {
        {UIUserInterfaceIdiom::Phone, GADAdSizeBanner, 320, 50},
        {UIUserInterfaceIdiom::Phone, {{100, 100}, 0}, 0, 0},
        {UIUserInterfaceIdiom::Phone, {{100, 100}, 0x01}, 100, 100},
        {UIUserInterfaceIdiom::Phone, GADAdSizeInvalid, 0, 0},
        {UIUserInterfaceIdiom::Phone, GADAdSizeSmartBannerPortrait, 390, 50},
        {UIUserInterfaceIdiom::Phone, GADAdSizeSmartBannerLandscape, 844, 32},
        {UIUserInterfaceIdiom::Phone, {{0, 70}, 0x03}, 390, 70},
        {UIUserInterfaceIdiom::Phone, {{0, 70}, 0x02}, 0, 0},
        {UIUserInterfaceIdiom::Phone, {{300, 250}, 0x21}, 300, 250},
        {UIUserInterfaceIdiom::Phone, GADAdSizeMakeAnchoredAdaptive(390, 61), 390, 61},
        {UIUserInterfaceIdiom::Phone, GADAdSizeMakeInlineAdaptive(true, 500, 90), 500, 90},
        {UIUserInterfaceIdiom::Phone, {{10, 10}, 0x04}, 0, 0},
        {UIUserInterfaceIdiom::Pad, GADAdSizeSmartBannerPortrait, 820, 90},
        {UIUserInterfaceIdiom::Pad, GADAdSizeSmartBannerLandscape, 1180, 90},
        {UIUserInterfaceIdiom::Pad, {{0, 70}, 0x03}, 820, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(GADAdSizeDescription(c.size) + (c.idiom == UIUserInterfaceIdiom::Pad ? " pad" : " phone"));
        // GADCGSizeFromAdSize takes no idiom and reads the device's, so it has to be set before
        // the size is resolved.
        setIdiom(c.idiom);
        expectSize(GADCGSizeFromAdSize(c.size), c.width, c.height);
    }
}

TEST_F(AdSizes, FullWidthSizeForIdiom) {
    struct Case {
        GADAdSize size;
        UIUserInterfaceIdiom idiom;
        double width, height;
    };
    // Here the idiom and both widths are arguments, so the 390-point screen plays no part: the
    // portrait banner takes 300 and the landscape one 600. An idiom other than phone and pad, here
    // TV, gives 0 x 0, and so does a size that is not a smart banner.
    const Case cases[] = {
        {GADAdSizeSmartBannerPortrait, UIUserInterfaceIdiom::Phone, 300, 50},
        {GADAdSizeSmartBannerLandscape, UIUserInterfaceIdiom::Phone, 600, 32},
        {GADAdSizeSmartBannerPortrait, UIUserInterfaceIdiom::Pad, 300, 90},
        {GADAdSizeSmartBannerLandscape, UIUserInterfaceIdiom::Pad, 600, 90},
        {GADAdSizeSmartBannerPortrait, UIUserInterfaceIdiom::TV, 0, 0},
        {GADAdSizeBanner, UIUserInterfaceIdiom::Phone, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(GADAdSizeDescription(c.size));
        expectSize(GADFullWidthAdSizeForIdiom(c.size, c.idiom, 300, 600), c.width, c.height);
    }
}

TEST_F(AdSizes, FluidZeroSizeTakesTheWindowWidth) {
    auto window = makeWindow(makeScene());
    auto cache = GADDeviceOrientationSignalCache::sharedInstance();
    // The cache may still be empty when updateSignals returns, so the test waits for the signals
    // and stops if they do not come; the sizes below are meant to be read with them in place.
    cache->updateSignals();
    ASSERT_TRUE(adstest::waitUntil([&] { return cache->cachedSignals() != nullptr; }));
    // A fluid size without numbers gets the full width and a height of 1, not 0. Once it has
    // numbers, as with 300 x 120, they are returned unchanged.
    expectSize(GADCGSizeFromAdSize(GADAdSizeFluid), 390, 1);
    expectSize(GADCGSizeFromAdSize(GADAdSizeMakeFluid(300, 120)), 300, 120);
}

TEST_F(AdSizes, IntrinsicContentSize) {
    expectSize(GADAdSizeIntrinsicContentSize(GADAdSizeInvalid), -1, -1);
    expectSize(GADAdSizeIntrinsicContentSize(GADAdSizeBanner), 320, 50);
    // A fluid size gives up its width, reported as -1, the value UIKit uses for no intrinsic
    // metric, and keeps its height of 120.
    expectSize(GADAdSizeIntrinsicContentSize(GADAdSizeMakeFluid(300, 120)), -1, 120);
}

TEST_F(AdSizes, Dictionaries) {
    struct Case {
        GADAdSize size;
        std::optional<Value::Dictionary> dictionary;
    };
    // A fluid size without numbers is written as its mark alone, and with numbers it gets all four
    // keys. The invalid size gives no dictionary at all, not an empty one. A smart banner is
    // written with its resolved size, 390 x 50, beside flags 18 (0x12), although it stores 0 x 0.
    const Case cases[] = {
        {GADAdSizeFluid, Value::Dictionary{{"is_fluid_height", true}}},
        {GADAdSizeInvalid, std::nullopt},
        {GADAdSizeBanner, Value::Dictionary{{"width", 320.0}, {"height", 50.0}, {"flags", 0u}}},
        {{{100, 40}, 0x01}, Value::Dictionary{{"width", 100.0}, {"height", 40.0}, {"flags", 1u}}},
        {GADAdSizeMakeFluid(300, 120),
         Value::Dictionary{{"width", 300.0}, {"height", 120.0}, {"flags", 32u}, {"is_fluid_height", true}}},
        {GADAdSizeSmartBannerPortrait, Value::Dictionary{{"width", 390.0}, {"height", 50.0}, {"flags", 18u}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(GADAdSizeDescription(c.size));
        EXPECT_EQ(GADAdSizeDictionary(c.size), c.dictionary);
    }
}

TEST_F(AdSizes, ReadFromDictionaries) {
    struct Case {
        const char* json;
        double width, height;
        uint64_t flags;
    };
    // A true fluid mark sets 0x20 without a "flags" key, but the numbers count only when both are
    // there: a width of 300 alone is dropped and the size stays 0 x 0. Without the mark a lone
    // width is kept, giving 100 x 0. Missing values and values of the wrong type are read as zero.
    const Case cases[] = {
        {R"({"is_fluid_height": true})", 0, 0, 0x20},
        {R"({"is_fluid_height": true, "width": 300})", 0, 0, 0x20},
        {R"({"is_fluid_height": true, "width": 300, "height": 120})", 300, 120, 0x20},
        {R"({"is_fluid_height": false, "width": 320, "height": 50})", 320, 50, 0},
        {R"({"width": 100, "height": 40, "flags": 1})", 100, 40, 0x01},
        {R"({"width": 100})", 100, 0, 0},
        {R"({})", 0, 0, 0},
        {R"({"width": "wide", "height": [1], "flags": "x"})", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto value = Value::fromJSON(c.json);
        ASSERT_TRUE(value.ok());
        const GADAdSize size = GADAdSizeFromDictionary(value.value().asDictionary());
        expectSize(size.size, c.width, c.height);
        EXPECT_EQ(size.flags, c.flags);
    }
    // A null dictionary reads like an empty one: 0 x 0 with flags 0, which is not the invalid
    // size.
    const GADAdSize none = GADAdSizeFromDictionary(nullptr);
    expectSize(none.size, 0, 0);
    EXPECT_EQ(none.flags, 0u);
}

TEST_F(AdSizes, BoxedValues) {
    const GADAdSize custom{{100, 40}, 0x01};
    const Value boxed = GADAdSizeToNSValue(custom);
    // The box is a dictionary tagged with the Objective-C type encoding of the struct, and the
    // rejected boxes below show that reading it back depends on that tag.
    EXPECT_EQ(*boxed.find("objCType"), Value("{GADAdSize={CGSize=dd}Q}"));
    const GADAdSize back = GADAdSizeFromNSValue(&boxed);
    expectSize(back.size, 100, 40);
    EXPECT_EQ(back.flags, 0x01u);

    // Three boxes that must be refused: another type's tag with complete numbers, the right tag
    // without a height, and a bare string that is no dictionary. All come back as -1 x -1 with
    // flags 0, the invalid size, unlike GADAdSizeFromDictionary, which fills gaps with zero.
    const Value others[] = {
        Value::dictionary({{"objCType", "{CGSize=dd}"}, {"width", 100.0}, {"height", 40.0}}),
        Value::dictionary({{"objCType", "{GADAdSize={CGSize=dd}Q}"}, {"width", 100.0}}),
        Value("{GADAdSize={CGSize=dd}Q}"),
    };
    for (const Value& other : others) {
        const GADAdSize read = GADAdSizeFromNSValue(&other);
        expectSize(read.size, -1, -1);
        EXPECT_EQ(read.flags, 0u);
    }
    EXPECT_EQ(GADAdSizeFromNSValue(nullptr).flags, 0u);
}

// Runs in a process of its own, where nothing has read the screen on the main thread yet.
TEST_F(AdSizes, FullWidthBeforeTheDeviceIsKnownIsZeroWithOneErrorEvent) {
    // The first run finds the variable unset, starts this same test in a new process with it set,
    // and judges by that outcome. It must return here, because in this process earlier tests may
    // already have read the screen and the body below would then prove nothing.
    if (!std::getenv("AD_SIZE_FRESH_PROCESS")) {
        std::string output;
        EXPECT_TRUE(adstest::runTestInFreshProcess("AdSizes.FullWidthBeforeTheDeviceIsKnownIsZeroWithOneErrorEvent",
                                                   "AD_SIZE_FRESH_PROCESS", "1", output))
            << output;
        return;
    }
    adstest::ErrorReports reports;
    // Starts at -5 so that the zeros expected later can only come from the call.
    CGSize resolved{-5, -5};
    // The resolve has to run off the main thread, since that is where the screen cannot be read
    // first hand. The join comes before the checks, so the thread's write to resolved is finished
    // when it is read.
    std::thread background([&] { resolved = GADCGSizeFromAdSize(GADAdSizeSmartBannerPortrait); });
    background.join();
    expectSize(resolved, 0, 0);
    // Comparing the whole list also fails on a second report, so one resolve must give exactly one
    // event.
    EXPECT_EQ(reports.messages(),
              std::vector<std::string>{"Tried to size smart banners on a background queue before early activities "
                                       "could run.\nAd size: GADAdSizeSmartBannerPortrait"});
}

}  // namespace
