// Signal requests: the option parameters each format sends, and the targeting each becomes,
// with the format's own signal sources.

#include <gtest/gtest.h>

#include "ads/request/load/GADTargeting.h"
#include "ads/request/query/GADSignalGeneration.h"
#include "ads/request/query/GADSignalRequest.h"

using platform::Value;

namespace {

// Only for text that holds a JSON object, as the result is unwrapped with no branch for other
// input. The dictionary is returned by value because the parsed value it belongs to is a
// temporary.
Value::Dictionary json(const char* text) { return *Value::fromJSON(text).value().asDictionary(); }

}  // namespace

TEST(SignalRequest, NativeOptionParameters) {
    struct Case {
        const char* name;
        std::function<void(GADNativeSignalRequest&)> set;
        const char* expected;
    };
    // An option left at its default is absent from the dictionary, not sent as false or 0. The
    // borders differ by option: zero ads send nothing, while a choices position of 0 is a real
    // position and only -1 means unset. Media ratios 1 to 4 have a word each, and 5 sends nothing.
    // Most switches are sent as the text "1", but use_custom_mute as a true boolean.
    const Case cases[] = {
        {"defaults", [](GADNativeSignalRequest&) {}, "{}"},
        {"one ad asks", [](GADNativeSignalRequest& r) { r.numberOfAds = 1; }, R"({"max_num_ads": 1})"},
        {"zero ads ask nothing", [](GADNativeSignalRequest& r) { r.numberOfAds = 0; }, "{}"},
        {"images", [](GADNativeSignalRequest& r) { r.shouldRequestMultipleImages = r.disableImageLoading = true; },
         R"({"multiple_images": "1", "disable_image_loading": "1"})"},
        {"ratio 1", [](GADNativeSignalRequest& r) { r.mediaAspectRatio = 1; }, R"({"native_media_orientation": "any"})"},
        {"ratio 2", [](GADNativeSignalRequest& r) { r.mediaAspectRatio = 2; }, R"({"native_media_orientation": "landscape"})"},
        {"ratio 3", [](GADNativeSignalRequest& r) { r.mediaAspectRatio = 3; }, R"({"native_media_orientation": "portrait"})"},
        {"ratio 4", [](GADNativeSignalRequest& r) { r.mediaAspectRatio = 4; }, R"({"native_media_orientation": "square"})"},
        {"ratio 5", [](GADNativeSignalRequest& r) { r.mediaAspectRatio = 5; }, "{}"},
        {"choices position 0", [](GADNativeSignalRequest& r) { r.preferredAdChoicesPosition = 0; },
         R"({"preferred_ad_choices_position": 0})"},
        {"choices position unset", [](GADNativeSignalRequest& r) { r.preferredAdChoicesPosition = -1; }, "{}"},
        {"custom mute and manual impressions",
         [](GADNativeSignalRequest& r) { r.customMuteThisAdRequested = r.enableManualImpressions = true; },
         R"({"use_custom_mute": true, "d_imp_hdr": "1"})"},
        {"swipe with taps", [](GADNativeSignalRequest& r) { r.enableSwipeGestureDirection(2, true); },
         R"({"sccg_dir": 2, "sccg_tap": "1"})"},
        {"swipe without taps", [](GADNativeSignalRequest& r) { r.enableSwipeGestureDirection(8, false); },
         R"({"sccg_dir": 8})"},
        {"video options as made", [](GADNativeSignalRequest& r) { r.videoOptions = GADVideoOptions(); },
         R"({"video": {"startMuted": true, "customControlsRequested": false, "clickToExpandRequested": false}})"},
        {"video options beside the others",
         [](GADNativeSignalRequest& r) {
             // Turns each of the three video switches away from its initial value, so that a value
             // which was not passed on would show. Video options are nested under their own key
             // and leave max_num_ads beside them untouched.
             r.numberOfAds = 2;
             r.videoOptions = GADVideoOptions();
             r.videoOptions->setStartMuted(false);
             r.videoOptions->setCustomControlsRequested(true);
             r.videoOptions->setClickToExpandRequested(true);
         },
         R"({"max_num_ads": 2, "video": {"startMuted": false, "customControlsRequested": true, "clickToExpandRequested": true}})"},
    };
    for (const Case& c : cases) {
        // A new request for each case, so that options set by one cannot leak into the next.
        GADNativeSignalRequest request("requester_type_1");
        c.set(request);
        // Compares whole dictionaries: an extra parameter fails the case just as a missing one
        // does.
        EXPECT_EQ(request.adOptionParameters(), json(c.expected)) << c.name;
    }
}

TEST(SignalRequest, BannerOptionParameters) {
    // One request is used throughout and gathers its options, so the later expectations still
    // contain d_imp_hdr from the step before.
    GADBannerSignalRequest banner("t");
    EXPECT_EQ(banner.adOptionParameters(), json("{}"));
    banner.manualImpressionEnabled = true;
    EXPECT_EQ(banner.adOptionParameters(), json(R"({"d_imp_hdr": "1"})"));
    banner.videoOptions = GADVideoOptions();
    // Only one of the three video switches is set, yet all three are expected: once video options
    // exist they are sent in full, with startMuted at its initial true.
    banner.videoOptions->setCustomControlsRequested(true);
    EXPECT_EQ(banner.adOptionParameters(),
              json(R"({"d_imp_hdr": "1", "video": {"startMuted": true, "customControlsRequested": true, "clickToExpandRequested": false}})"));
}

// Checks how each kind of request is turned into a targeting by the same function: the ad types it
// names and the signal sources it adds for its format.
TEST(SignalRequest, TargetingPerFormat) {
    auto rewarded = std::make_shared<GADRewardedSignalRequest>("requester_type_8");
    auto rewardedInterstitial = std::make_shared<GADRewardedInterstitialSignalRequest>("requester_type_8");
    auto nativeOnly = std::make_shared<GADNativeSignalRequest>("requester_type_8");
    // Custom format identifiers and sizes are filled in on purpose. That ctid and vas are still
    // absent then comes from the loader type "6" alone, not from empty input.
    nativeOnly->adLoaderAdTypes = {"6"};
    nativeOnly->customNativeAdFormatIDs = {Value("123")};
    nativeOnly->adSizes = {Value(1)};
    auto bannerAndCustom = std::make_shared<GADNativeSignalRequest>("requester_type_8");
    // The same identifiers and sizes as above, but with these loader types both ctid and vas are
    // expected, nas is not, and the ad types become banner and native.
    bannerAndCustom->adLoaderAdTypes = {"-1", "3"};
    bannerAndCustom->customNativeAdFormatIDs = {Value("123")};
    bannerAndCustom->adSizes = {Value(1)};
    // With no loader types the request still counts as native and has tn, but gets none of the
    // sources that depend on them: ctid, vas and nas.
    auto noLoaderTypes = std::make_shared<GADNativeSignalRequest>("requester_type_8");
    // The size is left as made, and the as source must be there all the same.
    auto banner = std::make_shared<GADBannerSignalRequest>("requester_type_8");
    auto interstitial = std::make_shared<GADInterstitialSignalRequest>("requester_type_8");
    auto appOpen = std::make_shared<GADAppOpenSignalRequest>("requester_type_8");
    struct Case {
        const char* name;
        std::shared_ptr<GADSignalRequest> request;
        std::vector<std::string> adTypes;
        std::set<std::string> present;
        std::set<std::string> absent;
    };
    // The two key lists are not complete: a source named in neither is not checked, so a new
    // source common to the formats does not break these cases.
    const Case cases[] = {
        {"rewarded", rewarded, {"rewarded"}, {"rwa"}, {"tn", "ctid", "vas", "as", "ins"}},
        {"rewarded interstitial", rewardedInterstitial, {"rewarded_interstitial"}, {}, {"rwa"}},
        {"native {6}", nativeOnly, {"native"}, {"tn", "nas"}, {"ctid", "vas", "rwa"}},
        {"native {-1, 3}", bannerAndCustom, {"banner", "native"}, {"tn", "ctid", "vas"}, {"rwa", "nas"}},
        {"native without loader types", noLoaderTypes, {"native"}, {"tn"}, {"ctid", "vas", "nas"}},
        {"banner without sizes", banner, {"banner"}, {"as"}, {"vas", "rwa", "tn"}},
        {"interstitial", interstitial, {"interstitial"}, {}, {"rwa", "tn", "as"}},
        {"app open", appOpen, {"app_open_ad"}, {}, {"rwa"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on the request, not on the targeting, so that the check below proves it was carried
        // over.
        c.request->setAdUnitID("unit-signal");
        auto targeting = GADTargetingForAnySignalRequest(*c.request);
        EXPECT_EQ(targeting->adTypes(), std::optional<GADRequest::Strings>(c.adTypes));
        // Holds for every format in the table, like the requester type and the ad unit, which are
        // passed through unchanged.
        EXPECT_TRUE(targeting->isSCARv2API());
        EXPECT_EQ(targeting->signalType(), std::optional<std::string>("requester_type_8"));
        EXPECT_EQ(targeting->adUnitID(), std::optional<std::string>("unit-signal"));
        const auto sources = targeting->signalSources();
        for (const auto& key : c.present) EXPECT_TRUE(sources.count(key)) << key;
        for (const auto& key : c.absent) EXPECT_FALSE(sources.count(key)) << key;
    }
}

TEST(SignalRequest, OnlyABannerRequestGivesTheTargetingItsSize) {
    GADBannerSignalRequest banner("requester_type_8");
    // A size with flags 0, so that width, height and flags can each be compared after the
    // conversion.
    banner.adSize = GADAdSize{{300, 250}, 0};
    auto bannerTargeting = GADTargetingForAnySignalRequest(banner);
    EXPECT_EQ(bannerTargeting->adSize().size.width, 300);
    EXPECT_EQ(bannerTargeting->adSize().size.height, 250);
    EXPECT_EQ(bannerTargeting->adSize().flags, 0u);

    GADRewardedSignalRequest rewarded("requester_type_8");
    auto rewardedTargeting = GADTargetingForAnySignalRequest(rewarded);
    // A format without a size of its own leaves the targeting at -1 by -1. Code that reads the
    // size has to expect these values and must not take them for real dimensions.
    EXPECT_EQ(rewardedTargeting->adSize().size.width, -1);
    EXPECT_EQ(rewardedTargeting->adSize().size.height, -1);
    EXPECT_EQ(rewardedTargeting->adSize().flags, 0u);
}

TEST(SignalRequest, ACopySharesNoFields) {
    GADNativeSignalRequest original("requester_type_2");
    original.fields().setKeywords(GADRequest::Strings{"radio"});
    original.setAdUnitID("unit-a");
    original.numberOfAds = 3;
    original.videoOptions = GADVideoOptions();
    // The copy is taken between two rounds of changes: what was set before must be in it, what is
    // set afterwards must not.
    auto copy = original.copy();
    // The three changes touch the shared fields object, a plain member and the nested video
    // options, since each could be copied too shallowly in its own way.
    original.fields().setKeywords(GADRequest::Strings{"changed"});
    original.numberOfAds = 5;
    original.videoOptions->setStartMuted(false);
    EXPECT_EQ(copy->fields().keywords(), std::optional<GADRequest::Strings>(GADRequest::Strings{"radio"}));
    EXPECT_EQ(copy->adUnitID(), std::optional<std::string>("unit-a"));
    // The requester type comes from the constructor and not from a setter, so the copy has to
    // carry it over too.
    EXPECT_EQ(copy->signalType(), std::optional<std::string>("requester_type_2"));
    EXPECT_EQ(copy->adType(), "native");
    // Three ads and a muted start are the values from before the copy; 5 or false here would mean
    // that the copy still follows the original.
    EXPECT_EQ(copy->adOptionParameters(),
              json(R"({"max_num_ads": 3, "video": {"startMuted": true, "customControlsRequested": false, "clickToExpandRequested": false}})"));
}
