// The small values a native ad is made of: images, the attribution badge, mute reasons, the
// server's permissions and the asset dictionary read back through its getters.
#include <gtest/gtest.h>

#include "ads/core/settings/GADSettings.h"
#include "ads/native/ad/GADMuteThisAdReason.h"
#include "ads/native/ad/GADNativeAdAssets.h"
#include "ads/native/ad/GADNativeAdAttribution.h"
#include "ads/native/ad/GADNativeAdFeatures.h"
#include "ads/native/ad/GADNativeAdImage.h"
#include "platform/foundation/Error.h"
#include "platform/ui/kit/UIImage.h"

using platform::Value;

namespace {

// The text must parse and hold an object at its top level: the parse result and the dictionary are
// both taken without a check, so a typo in a literal breaks the test here and not at the
// expectation it feeds.
Value::Dictionary json(const char* text) { return *Value::fromJSON(text).value().asDictionary(); }
// The same for a list at the top level. Its entries may be of any kind, which is how a test puts a
// plain string among dictionaries.
Value::Array jsonArray(const char* text) { return *Value::fromJSON(text).value().asArray(); }

// Makes a plain picture of a given size. The buffer holds four bytes for each pixel, so 80 by 40
// takes 12800 bytes. The scale goes to the UIImage and not to the bitmap, so width and height here
// count pixels, whatever the scale.
std::shared_ptr<platform::UIImage> pixels(size_t width, size_t height, double scale) {
    return platform::UIImage::imageWithCGImage(
        platform::CGImage::make(width, height, std::vector<uint8_t>(width * height * 4, 200)), scale);
}

}  // namespace

// Runs the dictionary reader over complete, partial and unusable input. Only a missing or
// unreadable URL makes it give no image; missing or odd numbers still give one, with fallback
// values.
TEST(NativeAdImage, DictionaryGivesURLScaleAndAspectRatio) {
    struct Case {
        const char* dictionary;
        bool made;
        double scale;
        double aspectRatio;
    };
    // The ratio is width over height: 300 / 250 = 1.2, and the strings "100" and "50" count as
    // numbers and give 2.0. It is 0 when a side is missing, and also for a height of 0.5, where a
    // plain division would give 600. Rows without a scale expect 1.0, the value before the test
    // changes the setting below. A URL that is absent, a number or has a space in it gives no
    // image.
    const Case cases[] = {
        {R"({"url": "https://img.test/a.png", "width": 300, "height": 250, "scale": 2})", true, 2.0, 1.2},
        {R"({"url": "https://img.test/a.png", "width": 300, "height": 0.5})", true, 1.0, 0.0},
        {R"({"url": "https://img.test/a.png", "width": 640})", true, 1.0, 0.0},
        {R"({"url": "https://img.test/a.png", "width": "100", "height": "50", "scale": "3"})", true, 3.0, 2.0},
        {R"({"url": "https://img.test/a.png", "height": 1})", true, 1.0, 0.0},
        {R"({"width": 300, "height": 250})", false, 0, 0},
        {R"({"url": 17})", false, 0, 0},
        {R"({"url": "http://a b"})", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dictionary);
        auto image = GADNativeAdImage::fromDictionary(json(c.dictionary));
        ASSERT_EQ(image != nullptr, c.made);
        // Rows that expect no image end here, so the zeros in their scale and ratio columns are
        // never compared.
        if (!image) continue;
        EXPECT_EQ(image->imageURL()->absoluteString(), "https://img.test/a.png");
        EXPECT_DOUBLE_EQ(image->scale(), c.scale);
        EXPECT_DOUBLE_EQ(image->aspectRatio(), c.aspectRatio);
        // A dictionary names a picture by its URL but does not carry it, so the image stays null
        // until someone sets it.
        EXPECT_EQ(image->image(), nullptr);
    }
    // The rows above rely on the untouched default, so this override has to come after the loop.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"native_image_default_scale", Value(3.0)}});
    auto unscaled = GADNativeAdImage::fromDictionary(json(R"({"url": "https://img.test/a.png"})"));
    // The settings are shared by the whole process. They are reset before the assertion below,
    // because a failing ASSERT leaves the test at once and would carry the 3.0 into later tests.
    GADSettings::sharedInstance()->resetToDefaults();
    ASSERT_TRUE(unscaled);
    EXPECT_DOUBLE_EQ(unscaled->scale(), 3.0) << "no scale given: the setting's";
}

// Covers the ways to get an image other than from a full dictionary, and which source wins for
// scale and ratio in each.
TEST(NativeAdImage, APictureSetsTheRatioAndKeepsTheScale) {
    auto image = GADNativeAdImage::fromDictionary(json(R"({"url": "https://img.test/a.png", "scale": 2})"));
    ASSERT_TRUE(image);
    // The picture's own scale is 1 while the dictionary said 2. The ratio now comes from the
    // picture, 80 / 40 = 2.0, but the scale stays at the dictionary's 2.
    image->setImage(pixels(80, 40, 1));
    EXPECT_DOUBLE_EQ(image->aspectRatio(), 2.0);
    EXPECT_DOUBLE_EQ(image->scale(), 2.0);
    ASSERT_TRUE(image->image());

    // With no dictionary the picture is the only source: its scale of 3 is taken over, the ratio
    // is 60 / 120 = 0.5 and there is no URL.
    GADNativeAdImage fromPicture(pixels(60, 120, 3));
    EXPECT_DOUBLE_EQ(fromPicture.scale(), 3.0);
    EXPECT_DOUBLE_EQ(fromPicture.aspectRatio(), 0.5);
    EXPECT_FALSE(fromPicture.imageURL());

    // A URL and a scale say nothing about the size, so the ratio is 0 until a picture is set.
    GADNativeAdImage fromURL(*platform::URL::fromString("https://img.test/b.png"), 1.5);
    EXPECT_DOUBLE_EQ(fromURL.aspectRatio(), 0.0);
    EXPECT_DOUBLE_EQ(fromURL.scale(), 1.5);
}

// One bad entry must not cost the others. The second entry has no URL and the third is not a
// dictionary; both are skipped, and the remaining two keep their order, so the fourth entry ends
// up at index 1.
TEST(NativeAdImage, ArrayKeepsTheEntriesThatGiveAnImage) {
    auto images = GADNativeAdImagesFromDictionaries(jsonArray(
        R"([{"url": "https://img.test/1.png"}, {"width": 3}, "text", {"url": "https://img.test/2.png"}])"));
    ASSERT_TRUE(images);
    ASSERT_EQ(images->size(), 2u);
    EXPECT_EQ((*images)[0]->imageURL()->absoluteString(), "https://img.test/1.png");
    EXPECT_EQ((*images)[1]->imageURL()->absoluteString(), "https://img.test/2.png");
    // When no entry gives an image the result is no list at all, not an empty one, and an empty
    // input is treated alike. Callers can therefore test the result itself without looking at its
    // size.
    EXPECT_FALSE(GADNativeAdImagesFromDictionaries(jsonArray(R"([{"width": 3}])")));
    EXPECT_FALSE(GADNativeAdImagesFromDictionaries({}));
}

// Each field of the badge falls back on its own: a wrong text does not spoil the font, and a
// broken text colour does not touch the background.
TEST(NativeAdAttribution, TextFontAndColoursWithTheirFallbacks) {
    struct Case {
        const char* dictionary;
        const char* text;
        double fontSize;
        platform::UIColor textColor;
        platform::UIColor backgroundColor;
    };
    // The settings' colours: 0x0CAECE text on 0xCCCCCC.
    const platform::UIColor settingsText{12 / 255.0, 174 / 255.0, 206 / 255.0, 1};
    const platform::UIColor settingsBackground{204 / 255.0, 204 / 255.0, 204 / 255.0, 1};
    // Red, green and blue run from 0 to 255 and are divided by 255, so 51 becomes 0.2; alpha is
    // used as given, and is 1 when left out. A colour that lacks one of its three channels is
    // dropped whole for the settings' colour, even if its alpha is there, as the third row shows.
    // A text that is a number gives an empty string, and a missing size gives 12 points.
    const Case cases[] = {
        {R"({})", "", 12.0, settingsText, settingsBackground},
        {R"({"text": "Ad", "text_size": 9, "text_color": {"r": 255, "g": 0, "b": 51, "a": 0.5},
             "bg_color": {"r": 0, "g": 0, "b": 0}})",
         "Ad", 9.0, {1, 0, 0.2, 0.5}, {0, 0, 0, 1}},
        {R"({"text": "Anzeige", "text_color": {"r": 255, "g": 255}, "bg_color": {"g": 1, "b": 2, "a": 1}})", "Anzeige",
         12.0, settingsText, settingsBackground},
        {R"({"text": 5, "text_color": "#FF0000"})", "", 12.0, settingsText, settingsBackground},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dictionary);
        GADNativeAdAttribution attribution(json(c.dictionary), {});
        EXPECT_EQ(attribution.text(), c.text);
        EXPECT_DOUBLE_EQ(attribution.font().pointSize(), c.fontSize);
        EXPECT_EQ(attribution.textColor(), c.textColor);
        EXPECT_EQ(attribution.backgroundColor(), c.backgroundColor);
    }
    // Icons do not come from the dictionary: the caller makes them and passes them in, and the
    // badge hands back the very same object.
    auto icon = std::make_shared<GADNativeAdImage>(*platform::URL::fromString("https://img.test/i.png"), 1);
    GADNativeAdAttribution withIcon(json("{}"), {icon});
    ASSERT_EQ(withIcon.icons().size(), 1u);
    EXPECT_EQ(withIcon.icons()[0], icon);
}

// A reason is of use only if it can be shown and reported, so both parts are required. Of the five
// entries the second lacks the text, the third lacks the URL and the fourth has a URL that does
// not parse. The first and the fifth remain, in that order.
TEST(MuteThisAdReason, ReasonsNeedTextAndAReportURL) {
    auto reasons = GADMuteThisAdReasonsFromArray(jsonArray(R"([
        {"reason": "Not interested", "ping_url": "https://mute.test/1"},
        {"ping_url": "https://mute.test/2"},
        {"reason": "Seen too often"},
        {"reason": "Bad URL", "ping_url": "http://a b"},
        {"reason": "Irrelevant", "ping_url": "https://mute.test/3"}])"));
    ASSERT_TRUE(reasons);
    ASSERT_EQ(reasons->size(), 2u);
    EXPECT_EQ((*reasons)[0]->reasonDescription(), "Not interested");
    EXPECT_EQ((*reasons)[0]->muteThisAdURL().absoluteString(), "https://mute.test/1");
    EXPECT_EQ((*reasons)[1]->reasonDescription(), "Irrelevant");
    // As with images, a list in which nothing is usable gives no list rather than an empty one.
    EXPECT_FALSE(GADMuteThisAdReasonsFromArray(jsonArray(R"([{"reason": "only text"}])")));
}

// The constructor takes two dictionaries. The custom mute request and the preferred AdChoices
// position are read from the second, the native options; everything else checked here comes from
// the first, the server's configuration.
TEST(NativeAdFeatures, ReadFromTheConfigurationAndTheNativeOptions) {
    // Nothing is allowed unless the server says so: with both dictionaries empty each permission
    // is off, the optional values are absent and the numbers are 0.
    GADNativeAdFeatures none(json("{}"), json("{}"));
    EXPECT_FALSE(none.publisherClickReportingAllowed());
    EXPECT_FALSE(none.publisherTouchReportingAllowed());
    EXPECT_FALSE(none.publisherImpressionReportingAllowed());
    EXPECT_FALSE(none.publisherRenderAdChoicesAllowed());
    EXPECT_FALSE(none.publisherOwnedAdViewAllowed());
    EXPECT_FALSE(none.customOnePointFiveClickAllowlisted());
    EXPECT_FALSE(none.customClickGestureAllowed());
    EXPECT_FALSE(none.customMuteThisAdRequested());
    EXPECT_FALSE(none.nativeAdValidatorURL());
    EXPECT_FALSE(none.customFormatID());
    EXPECT_EQ(none.preferredAdChoicesPosition(), 0);
    EXPECT_EQ(none.mediaType(), 0);

    // The three reporting flags are written as true, "1" and 1 on purpose, since each of these
    // forms has to count as true. They and the media type sit in nested dictionaries, unlike the
    // other keys.
    GADNativeAdFeatures all(json(R"({
        "allow_pub_event_reporting": {"click_reporting": true, "touch_reporting": "1", "impression_reporting": 1},
        "allow_pub_rendered_attribution": true, "allow_pub_owned_ad_view": true,
        "custom_one_point_five_click_enabled": true, "allow_custom_click_gesture": true,
        "native_ad_policy_validator_overlay_url": "https://validator.test/overlay",
        "custom_template_id": "10063170", "omid_settings": {"media_type": 1}})"),
                            json(R"({"use_custom_mute": true, "preferred_ad_choices_position": 2})"));
    EXPECT_TRUE(all.publisherClickReportingAllowed());
    EXPECT_TRUE(all.publisherTouchReportingAllowed());
    EXPECT_TRUE(all.publisherImpressionReportingAllowed());
    EXPECT_TRUE(all.publisherRenderAdChoicesAllowed());
    EXPECT_TRUE(all.publisherOwnedAdViewAllowed());
    EXPECT_TRUE(all.customOnePointFiveClickAllowlisted());
    EXPECT_TRUE(all.customClickGestureAllowed());
    EXPECT_TRUE(all.customMuteThisAdRequested());
    ASSERT_TRUE(all.nativeAdValidatorURL());
    EXPECT_EQ(all.nativeAdValidatorURL()->absoluteString(), "https://validator.test/overlay");
    EXPECT_EQ(all.customFormatID(), "10063170");
    EXPECT_EQ(all.preferredAdChoicesPosition(), 2);
    EXPECT_EQ(all.mediaType(), 1);

    // Wrong kinds fall back to the defaults. "yes" and 1 stand where nested dictionaries are
    // expected, so nothing can be read from inside them. The template ID must be a string: the
    // number 5 is not turned into text.
    GADNativeAdFeatures odd(json(R"({"allow_pub_event_reporting": "yes", "native_ad_policy_validator_overlay_url": "http://a b",
                                      "custom_template_id": 5, "omid_settings": 1})"),
                            json("{}"));
    EXPECT_FALSE(odd.publisherClickReportingAllowed());
    EXPECT_FALSE(odd.nativeAdValidatorURL());
    EXPECT_FALSE(odd.customFormatID());
    EXPECT_EQ(odd.mediaType(), 0);
}

// The dictionary holds values of many C++ types under string keys. A getter gives its value only
// when the key is present and the stored type is the one it expects.
TEST(NativeAdAssets, EachGetterReadsItsKeyAndIgnoresOtherKinds) {
    auto icon = std::make_shared<GADNativeAdImage>(*platform::URL::fromString("https://img.test/icon.png"), 1);
    auto image = std::make_shared<GADNativeAdImage>(*platform::URL::fromString("https://img.test/main.png"), 1);
    auto attribution = std::make_shared<GADNativeAdAttribution>(json(R"({"text": "Ad"})"), GADNativeAdImages{});
    auto reasons = GADMuteThisAdReasonsFromArray(jsonArray(R"([{"reason": "r", "ping_url": "https://mute.test/r"}])"));
    GADNativeAdAssets assets(GADNativeAdAssetDictionary{
        {"headline", std::string("Radio Deluxe")},
        {"call_to_action", std::string("Install")},
        {"body", std::string("Every station, one tap.")},
        {"store", std::string("App Store")},
        {"price", std::string("Free")},
        {"advertiser", std::string("Sonvale Ltd")},
        {"app_icon", icon},
        {"images", GADNativeAdImages{image}},
        {"star_rating", GADDecimalNumber::fromDouble(4.5)},
        {"attribution", attribution},
        {"extra_assets", json(R"({"k": "v"})")},
        {"custom_assets", GADNativeCustomAssets{{"Caption", std::string("Hi")}, {"Logo", icon}}},
        {"mute_url", *platform::URL::fromString("https://mute.test/default")},
        {"mute_reasons", *reasons},
    });
    EXPECT_EQ(assets.headline(), "Radio Deluxe");
    EXPECT_EQ(assets.callToAction(), "Install");
    EXPECT_EQ(assets.body(), "Every station, one tap.");
    EXPECT_EQ(assets.store(), "App Store");
    EXPECT_EQ(assets.price(), "Free");
    EXPECT_EQ(assets.advertiser(), "Sonvale Ltd");
    // Compares pointers: the getter returns the stored image itself, not an equal one.
    EXPECT_EQ(assets.icon(), icon);
    ASSERT_TRUE(assets.images());
    EXPECT_EQ(assets.images()->at(0), image);
    EXPECT_EQ(assets.starRating(), GADDecimalNumber::fromDouble(4.5));
    EXPECT_EQ(assets.attribution(), attribution);
    EXPECT_EQ(assets.extraAssets(), json(R"({"k": "v"})"));
    ASSERT_TRUE(assets.customAssets());
    EXPECT_EQ(std::get<std::string>(assets.customAssets()->at("Caption")), "Hi");
    // One custom asset is text and the other an image. std::get throws when the variant holds the
    // other kind, so these two lines check the kind as well as the value.
    EXPECT_EQ(std::get<std::shared_ptr<GADNativeAdImage>>(assets.customAssets()->at("Logo")), icon);
    EXPECT_EQ(assets.muteThisAdDefaultMuteURL()->absoluteString(), "https://mute.test/default");
    EXPECT_EQ(assets.muteThisAdReasons()->size(), 1u);
    // No entry was given for the AdChoices view or the media content, so both getters return null.
    EXPECT_EQ(assets.adChoicesView(), nullptr);
    EXPECT_EQ(assets.mediaContent(), nullptr);

    // Each value has a believable but wrong type: a Value instead of a std::string, a string
    // instead of an image, a single image instead of a list, and an int instead of a URL. Nothing
    // is converted, and the getters answer as they do for a missing key, as body shows.
    GADNativeAdAssets wrongKinds(GADNativeAdAssetDictionary{
        {"headline", Value("not a std::string")}, {"app_icon", std::string("icon")}, {"images", icon}, {"mute_url", 3}});
    EXPECT_FALSE(wrongKinds.headline());
    EXPECT_EQ(wrongKinds.icon(), nullptr);
    EXPECT_FALSE(wrongKinds.images());
    EXPECT_FALSE(wrongKinds.muteThisAdDefaultMuteURL());
    EXPECT_FALSE(wrongKinds.body());
}
