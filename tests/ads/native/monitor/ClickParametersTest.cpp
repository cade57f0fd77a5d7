// The readers of native click parameters, and the ten-key dictionary the page's click function
// receives.
#include <gtest/gtest.h>

#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/ad/GADNativeAdAssets.h"
#include "ads/native/monitor/GADNativeAdClickAndImpressionMonitor.h"
#include "ads/native/monitor/GADNativeClickParameters.h"
#include "platform/foundation/Error.h"

using platform::Value;

namespace {

// For literals in these tests only: the text must be valid JSON with an object at the top, since
// neither the parse result nor the dictionary is checked before use. The dictionary is returned by
// value and outlives the parsed temporary.
Value::Dictionary json(const char* text) { return *Value::fromJSON(text).value().asDictionary(); }

}  // namespace

TEST(NativeClickParameters, AClickNeedsAnAssetName) {
    struct Case {
        const char* userInfo;
        // None means that no click is read at all; the two fields below are then not compared.
        std::optional<std::string> asset;
        int64_t clickType;
        const char* environment;
    };
    // Only a text asset name counts, so the number 3001 gives no click. The other fields are
    // lenient: click type "2" is read as 2, and an environment that is not a dictionary becomes an
    // empty one.
    const Case cases[] = {
        {R"({"tapped_asset_name": "3001"})", "3001", 0, "{}"},
        {R"({"tapped_asset_name": "3099", "click_type": 2, "environment": {"a": 1}})", "3099", 2, R"({"a": 1})"},
        {R"({"tapped_asset_name": "3002", "click_type": "2", "environment": "not a dictionary"})", "3002", 2, "{}"},
        {R"({"tapped_asset_name": 3001})", std::nullopt, 0, "{}"},
        {R"({"click_type": 2})", std::nullopt, 0, "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userInfo);
        auto click = GADNativeClickFromUserInfo(json(c.userInfo));
        // Presence is compared first, so the dereferences below run only when both the click and
        // the expected name exist.
        ASSERT_EQ(click.has_value(), c.asset.has_value());
        if (!click) continue;
        EXPECT_EQ(click->assetName, *c.asset);
        EXPECT_EQ(click->clickType, c.clickType);
        EXPECT_EQ(click->environment, json(c.environment));
    }
}

TEST(NativeClickParameters, AnUnconfirmedClickReadsMillisecondsAndTexts) {
    struct Case {
        const char* parameters;
        double seconds;
        std::optional<std::string> assetID;
        std::optional<std::string> identifier;
    };
    // Milliseconds become seconds, from text or number: "1800000001500" gives 1800000001.5 and
    // 2500 gives 2.5. The identifiers must be text, so 7 and ["x"] are read as none, and a missing
    // timestamp is 0.
    const Case cases[] = {
        {R"({"timestamp": "1800000001500", "asset_id": "3002", "id": "u-1"})", 1800000001.5, "3002", "u-1"},
        {R"({"timestamp": 2500})", 2.5, std::nullopt, std::nullopt},
        {R"({"asset_id": 7, "id": ["x"]})", 0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        // The reader takes a pointer, so the dictionary needs a named variable that lives through
        // the call.
        const auto parameters = json(c.parameters);
        const auto click = GADNativeUnconfirmedClickFromParameters(&parameters);
        EXPECT_DOUBLE_EQ(click.timestampSeconds, c.seconds);
        EXPECT_EQ(click.assetID, c.assetID);
        EXPECT_EQ(click.identifier, c.identifier);
    }
    // A null pointer is accepted and gives the same 0 as a missing timestamp.
    EXPECT_EQ(GADNativeUnconfirmedClickFromParameters(nullptr).timestampSeconds, 0);
}

TEST(NativeClickParameters, TheClickDictionaryHasItsTenEntries) {
    // Features come from two dictionaries. The expected result shows that they do not settle every
    // entry: the gesture is allowed here but not eligible, and custom mute is requested but not
    // enabled.
    auto ad = std::make_shared<GADInternalNativeAd>(
        GADEventContext::rootContext(), "6",
        GADNativeAdFeatures(json(R"({"custom_one_point_five_click_enabled": true, "allow_custom_click_gesture": true})"),
                            json(R"({"use_custom_mute": true})")));
    ad->setCustomOnePointFiveClickImplementedByPublisher(true);
    ad->setViewAwareAPIUsed(true);
    // Click type 2 sets "is_custom_click_gesture". The time is given in seconds and sent as whole
    // milliseconds: 1800000000.1234 becomes 1800000000123.
    EXPECT_EQ(Value(GADNativeClickDictionary(*ad, "3004", 2, 1800000000.1234)), *Value::fromJSON(R"({
        "template": "6", "asset": "3004", "sdk_version": "12.1.0", "timestamp": 1800000000123,
        "custom_one_point_five_click_eligible": true, "view_aware_api_used": true, "custom_mute_requested": true,
        "custom_mute_enabled": false, "custom_click_gesture_eligible": false, "is_custom_click_gesture": true})"));

    // An ad without a template type still fills the "template" entry, with empty text. Type 0 is
    // no gesture, and 1.0 second becomes the integer 1000.
    auto untyped = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), std::nullopt, GADNativeAdFeatures{});
    const auto dictionary = GADNativeClickDictionary(*untyped, "3001", 0, 1.0);
    EXPECT_EQ(dictionary.at("template"), Value(""));
    EXPECT_EQ(dictionary.at("timestamp"), Value(1000));
    EXPECT_EQ(dictionary.at("is_custom_click_gesture"), Value(false));
}
