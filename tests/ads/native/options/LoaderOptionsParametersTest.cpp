// Each native loader option's request parameters, its defaults and its copies, and the options
// rebuilt from a mediated ad's configuration.
#include <gtest/gtest.h>

#include <functional>

#include "ads/native/options/GADAdLoaderOptionsFromMediationDictionary.h"
#include "ads/native/options/GADDisableImpressionHeaderParameter.h"
#include "ads/native/options/GADNativeAdCustomClickGestureOptions.h"
#include "ads/native/options/GADNativeAdImageAdLoaderOptions.h"
#include "ads/native/options/GADNativeAdInlineBehaviorOptions.h"
#include "ads/native/options/GADNativeAdViewAdOptions.h"
#include "ads/native/options/GADNativeMuteThisAdLoaderOptions.h"
#include "ads/request/loader/GADMultipleAdsAdLoaderOptions.h"
#include "ads/video/controller/GADVideoOptions.h"
#include "platform/foundation/Error.h"

using platform::Value;

namespace {

// The text must be valid JSON with an object at the top: nothing is checked before the
// dereference, so a mistyped literal breaks the test itself and is not reported as a failed
// expectation.
Value::Dictionary json(const char* text) { return *Value::fromJSON(text).value().asDictionary(); }

}  // namespace

// Compares each option's parameters as a whole, so a key too many fails as well as a missing one.
// Each row runs twice, on the option and on its copy.
TEST(NativeLoaderOptions, EachOptionAsksForItsParameters) {
    struct Case {
        const char* name;
        // A factory rather than a finished object, so each row builds its option when its turn
        // comes and shares no state with the others.
        std::function<std::shared_ptr<GADAdLoaderOptions>()> make;
        std::optional<const char*> parameters;  // none: the option adds nothing
    };
    // The rows keep two kinds of nothing apart. Custom mute turned off and image options by
    // default give an empty dictionary, while an unset inline behaviour gives no dictionary at
    // all. Flags that are off are left out and not sent as "0": a swipe without taps has no
    // "sccg_tap". Numbers go out unchanged, so direction 8 is sent as 8.
    const Case cases[] = {
        {"custom mute by default", [] { return std::make_shared<GADNativeMuteThisAdLoaderOptions>(); },
         R"({"use_custom_mute": true})"},
        {"custom mute turned off",
         [] {
             // Custom mute is requested by default, so this row has to turn it off explicitly to
             // see the key disappear.
             auto o = std::make_shared<GADNativeMuteThisAdLoaderOptions>();
             o->setCustomMuteThisAdRequested(false);
             return o;
         },
         "{}"},
        {"one ad by default", [] { return std::make_shared<GADMultipleAdsAdLoaderOptions>(); }, R"({"max_num_ads": 1})"},
        {"five ads",
         [] {
             auto o = std::make_shared<GADMultipleAdsAdLoaderOptions>();
             o->setNumberOfAds(5);
             return o;
         },
         R"({"max_num_ads": 5})"},
        {"images by default", [] { return std::make_shared<GADNativeAdImageAdLoaderOptions>(); }, "{}"},
        {"both image flags",
         [] {
             // With both flags set, each adds its own key with the text "1", not a boolean. The
             // row after this one sets a single flag to show that the keys are independent.
             auto o = std::make_shared<GADNativeAdImageAdLoaderOptions>();
             o->setDisableImageLoading(true);
             o->setShouldRequestMultipleImages(true);
             return o;
         },
         R"({"multiple_images": "1", "disable_image_loading": "1"})"},
        {"image loading off only",
         [] {
             auto o = std::make_shared<GADNativeAdImageAdLoaderOptions>();
             o->setDisableImageLoading(true);
             return o;
         },
         R"({"disable_image_loading": "1"})"},
        {"AdChoices corner by default", [] { return std::make_shared<GADNativeAdViewAdOptions>(); },
         R"({"preferred_ad_choices_position": 0})"},
        {"AdChoices bottom left",
         [] {
             // The position goes out as the number it was set to. The row above shows that the key
             // is present even when nothing was set, with 0.
             auto o = std::make_shared<GADNativeAdViewAdOptions>();
             o->setPreferredAdChoicesPosition(3);
             return o;
         },
         R"({"preferred_ad_choices_position": 3})"},
        {"no inline behaviour", [] { return std::make_shared<GADNativeAdInlineBehaviorOptions>(); }, std::nullopt},
        {"inline behaviour 2",
         [] {
             // Setting a value is what makes this option answer with a dictionary; the row above,
             // with none set, expects no value.
             auto o = std::make_shared<GADNativeAdInlineBehaviorOptions>();
             o->setInlineBehavior(2);
             return o;
         },
         R"({"nib": 2})"},
        {"swipe right with taps", [] { return std::make_shared<GADNativeAdCustomClickGestureOptions>(1, true); },
         R"({"sccg_dir": 1, "sccg_tap": "1"})"},
        {"swipe down without taps", [] { return std::make_shared<GADNativeAdCustomClickGestureOptions>(8, false); },
         R"({"sccg_dir": 8})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = c.make();
        // Wrapped in an optional so that a row expecting nothing differs from one expecting "{}".
        // A plain dictionary would make both look empty.
        const auto expected = c.parameters ? std::optional<Value::Dictionary>(json(*c.parameters)) : std::nullopt;
        EXPECT_EQ(options->requestParameters(), expected);
        // The copy is made through the base class pointer, so this also shows that copy() carries
        // over the values of the derived option.
        EXPECT_EQ(options->copy()->requestParameters(), expected) << "a copy asks for the same";
    }
}

// Both halves copy first and change the original afterwards. A copy that shared its state with the
// original would show the later values.
TEST(NativeLoaderOptions, ACopyKeepsItsValuesWhenTheOriginalChanges) {
    GADNativeAdCustomClickGestureOptions gesture(4, true);
    // The cast gives access to the getters of the derived class, and yields null if copy()
    // returned an option of another kind.
    auto gestureCopy = std::dynamic_pointer_cast<GADNativeAdCustomClickGestureOptions>(gesture.copy());
    // Both new values differ from the ones given to the constructor, so neither check below could
    // pass by chance on shared state.
    gesture.setSwipeGestureDirection(2);
    gesture.setTapsAllowed(false);
    ASSERT_TRUE(gestureCopy);
    EXPECT_EQ(gestureCopy->swipeGestureDirection(), 4u);
    EXPECT_TRUE(gestureCopy->areTapsAllowed());

    GADNativeAdImageAdLoaderOptions images;
    // Set to true before copying, because false is the default: a copy that was merely a fresh
    // object would otherwise pass.
    images.setShouldRequestMultipleImages(true);
    auto imagesCopy = std::dynamic_pointer_cast<GADNativeAdImageAdLoaderOptions>(images.copy());
    images.setShouldRequestMultipleImages(false);
    ASSERT_TRUE(imagesCopy);
    EXPECT_TRUE(imagesCopy->shouldRequestMultipleImages());
    // The flag that was never set stays off in the copy.
    EXPECT_FALSE(imagesCopy->disableImageLoading());
}

TEST(NativeLoaderOptions, ManualImpressionsAddTheHeaderKeyOnlyWhenAsked) {
    EXPECT_EQ(GADDisableImpressionHeaderParameter(true), json(R"({"d_imp_hdr": "1"})"));
    // Without manual impressions the result is no value, not an empty dictionary.
    EXPECT_EQ(GADDisableImpressionHeaderParameter(false), std::nullopt);
}

TEST(NativeLoaderOptions, MediatedConfigurationGivesTheOptionsItNames) {
    // What the rebuilt options should hold. The defaults are what the options show when the
    // configuration says nothing, so a row names only what differs.
    struct Expected {
        // One name per option in the order of the list, so the order is checked too.
        std::vector<std::string> kinds;
        bool disableImages = false;
        int64_t adChoicesPosition = 0;
        // An option rebuilt without "max_num_ads" has 0 here, although a freshly made one asks for
        // 1 ad.
        int64_t numberOfAds = 0;
        bool startMuted = false;
    };
    struct Case {
        const char* name;
        const char* configuration;
        // None means that no list is returned, which is not the same as an empty list.
        std::optional<Expected> expected;
    };
    // A "native" dictionary, even an empty one, gives image, view and multiple options together; a
    // "video" dictionary adds one video option after them. Entries that are not dictionaries are
    // ignored, and if none is left there is no list. Values are read leniently: in the last row
    // "2" gives 2 ads and startMuted 1 gives true.
    const Case cases[] = {
        {"no options", R"({})", std::nullopt},
        {"options that are not dictionaries", R"({"options": {"native": 1, "video": "x"}})", std::nullopt},
        {"native only", R"({"options": {"native": {"disable_image_loading": true, "preferred_ad_choices_position": 2,
                                                     "max_num_ads": 3}}})",
         Expected{{"image", "view", "multiple"}, true, 2, 3, false}},
        {"native with nothing set", R"({"options": {"native": {}}})", Expected{{"image", "view", "multiple"}}},
        {"video only", R"({"options": {"video": {"startMuted": true}}})", Expected{{"video"}, false, 0, 0, true}},
        {"video without startMuted", R"({"options": {"video": {}}})", Expected{{"video"}, false, 0, 0, false}},
        {"both", R"({"options": {"native": {"max_num_ads": "2"}, "video": {"startMuted": 1}}})",
         Expected{{"image", "view", "multiple", "video"}, false, 0, 2, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = GADAdLoaderOptionsFromMediationDictionary(json(c.configuration));
        if (!c.expected) {
            EXPECT_FALSE(options);
            continue;
        }
        // Stops the test before the list is dereferenced below.
        ASSERT_TRUE(options);
        std::vector<std::string> kinds;
        for (const auto& option : *options) {
            // The list holds base class pointers, so the type of each option is found by trying
            // the casts in turn. Values are checked on the spot and the name is noted for the
            // comparison after the loop.
            if (auto image = std::dynamic_pointer_cast<GADNativeAdImageAdLoaderOptions>(option)) {
                kinds.push_back("image");
                EXPECT_EQ(image->disableImageLoading(), c.expected->disableImages);
                // No configuration in the table asks for multiple images, so the flag has to be
                // off in each image option.
                EXPECT_FALSE(image->shouldRequestMultipleImages());
            } else if (auto view = std::dynamic_pointer_cast<GADNativeAdViewAdOptions>(option)) {
                kinds.push_back("view");
                EXPECT_EQ(view->preferredAdChoicesPosition(), c.expected->adChoicesPosition);
            } else if (auto multiple = std::dynamic_pointer_cast<GADMultipleAdsAdLoaderOptions>(option)) {
                kinds.push_back("multiple");
                EXPECT_EQ(multiple->numberOfAds(), c.expected->numberOfAds);
            } else if (auto video = std::dynamic_pointer_cast<GADVideoOptions>(option)) {
                kinds.push_back("video");
                EXPECT_EQ(video->startMuted(), c.expected->startMuted);
            }
        }
        // Catches missing, repeated and reordered options, which the checks inside the loop cannot
        // see.
        EXPECT_EQ(kinds, c.expected->kinds);
    }
}
