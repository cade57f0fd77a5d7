// The single native ad renderer against the devserver's images, native ad page and native video
// page: the assets it builds, the images it loads (and in which order), its media, and how it fails.
#include <gtest/gtest.h>

#include <mutex>

#include "NativeRenderSupport.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/media/GADImageMediaContent.h"
#include "ads/native/media/GADImmersiveVideoMediaContent.h"
#include "ads/native/media/GADMediaContent.h"
#include "ads/native/render/GADInlineSingleNativeAdRenderer.h"
#include "ads/native/script/GADNativeAdContext.h"
#include "ads/video/media/GADAdMediaContent.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UIPatternView.h"

using namespace nativetest;
using platform::Value;

namespace {

// Each test renders one JSON configuration straight through the renderer, without an ad request,
// and then inspects the ad or the errors that RenderAnswers recorded. The settings live in a
// shared instance, so whatever a test overrides stays in force until TearDown.
class SingleNativeAdRenderer : public ::testing::Test {
protected:
    // Runs before the test body, so a setting the body changes is applied on top of the
    // devserver's pages.
    void SetUp() override { pointAtNativePage(); }
    // Also drops the overrides made inside a test body, which would otherwise reach the tests that
    // run after it.
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }

    // Renders the configuration and waits for its first answer.
    std::shared_ptr<RenderAnswers> render(const Value::Dictionary& adConfiguration) {
        // The completion holds only the recorder's raw address, so the recorder is shared with the
        // caller, who keeps it for as long as another answer is awaited.
        auto answers = std::make_shared<RenderAnswers>();
        auto renderer = std::make_shared<GADInlineSingleNativeAdRenderer>();
        // The transaction's "common" part is empty here: what differs between two renders comes
        // from the configuration and the settings.
        renderer->renderWithServerTransaction(transactionWithCommon({}), adConfiguration, answers->completion());
        // Waits for the first answer only; a test that cares about a second one has to wait for it
        // itself. A timeout is recorded as a failure and the empty recorder is still returned, so
        // callers check the count before indexing.
        EXPECT_TRUE(waitFor([&] { return answers->count() > 0; }));
        return answers;
    }

    // Unwraps a render that must have succeeded: one answer, no errors, one ad. It returns null
    // when the answer or the ad is missing or the ad has another class, so callers assert the
    // result before using it. The returned pointer keeps the ad alive after a temporary recorder
    // is gone.
    static std::shared_ptr<GADInternalNativeAd> onlyAd(RenderAnswers& answers) {
        EXPECT_EQ(answers.answers.size(), 1u);
        // The expectation above does not stop the function, so the empty case has to leave before
        // the first answer is read.
        if (answers.answers.empty()) return nullptr;
        const auto& answer = answers.answers[0];
        EXPECT_TRUE(answer.errors.empty());
        EXPECT_EQ(answer.adNetworkClassName, "GADMAdapterZivireVoRovAds");
        if (answer.ads.size() != 1) return nullptr;
        return std::dynamic_pointer_cast<GADInternalNativeAd>(answer.ads[0]);
    }
};

// Keeps only the path of each address, so neither the server's base URL nor the query takes part
// in comparisons: ".../native/image/1200x627.png?after=600x600&delay=0.4" becomes
// "/native/image/1200x627.png". It reads the address and not the picture, so it also works for
// images that were never loaded.
std::vector<std::string> imageURLs(const GADNativeAdImages& images) {
    std::vector<std::string> urls;
    for (const auto& image : images) urls.push_back(image->imageURL()->path());
    return urls;
}

}  // namespace

TEST_F(SingleNativeAdRenderer, BuildsEveryAssetWithDecodedImages) {
    // The larger image is listed first, but its query makes the devserver answer it after the
    // 600x600 one. Listing order and finishing order therefore differ, and the checks below can
    // tell which of the two an asset follows.
    auto answers = render(configuration(R"({
        "type": "native", "template_id": 6,
        "headline": "Sonvale Radio Deluxe", "body": "Every station.", "call_to_action": "Install",
        "store": "App Store", "price": "Free", "advertiser": "Sonvale Ltd", "rating": 4.5,
        "app_icon": {"url": "{{BASE_URL}}/native/image/64x64.png", "scale": 2, "width": 64, "height": 64},
        "images": [{"url": "{{BASE_URL}}/native/image/1200x627.png?after=600x600&delay=0.4", "width": 1200, "height": 627},
                   {"url": "{{BASE_URL}}/native/image/600x600.png", "width": 600, "height": 600}],
        "attribution": {"text": "Ad", "images": [{"url": "{{BASE_URL}}/native/image/15x15.png"}]},
        "mute": {"reasons": [{"reason": "Not interested", "ping_url": "{{BASE_URL}}/sink/ping/mute?r=1"}],
                 "default_reason": {"ping_url": "{{BASE_URL}}/sink/ping/mute?r=0"}},
        "watermark_overlay_png_base64":
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="})"));
    auto ad = onlyAd(*answers);
    ASSERT_TRUE(ad);
    // The configuration gives the template as the number 6; the ad reports it as text.
    EXPECT_EQ(ad->adConfigurationAdType(), "6");
    EXPECT_EQ(ad->publicAdClass(), "GADNativeAd");
    auto assets = ad->assets();
    ASSERT_TRUE(assets);
    EXPECT_EQ(assets->headline(), "Sonvale Radio Deluxe");
    EXPECT_EQ(assets->body(), "Every station.");
    EXPECT_EQ(assets->callToAction(), "Install");
    EXPECT_EQ(assets->store(), "App Store");
    EXPECT_EQ(assets->price(), "Free");
    EXPECT_EQ(assets->advertiser(), "Sonvale Ltd");
    EXPECT_EQ(assets->starRating(), GADDecimalNumber::fromDouble(4.5));

    auto icon = assets->icon();
    ASSERT_TRUE(icon && icon->image());
    // Pixels are those of the file, while the size is divided by the scale: 64 / 2 = 32.
    EXPECT_EQ(icon->image()->pixelWidth(), 64);
    EXPECT_DOUBLE_EQ(icon->image()->size().width, 32.0) << "decoded at the icon's scale of 2";
    EXPECT_DOUBLE_EQ(icon->aspectRatio(), 1.0);

    auto images = assets->images();
    ASSERT_TRUE(images);
    EXPECT_EQ(imageURLs(*images), (std::vector<std::string>{"/native/image/600x600.png", "/native/image/1200x627.png"}))
        << "in the order the downloads finished";
    // Index 1 is the image listed first, because it finished second.
    ASSERT_TRUE((*images)[1]->image());
    EXPECT_EQ((*images)[1]->image()->pixelHeight(), 627);
    EXPECT_DOUBLE_EQ((*images)[1]->aspectRatio(), 1200.0 / 627.0);

    auto attribution = assets->attribution();
    ASSERT_TRUE(attribution);
    EXPECT_EQ(attribution->text(), "Ad");
    ASSERT_EQ(attribution->icons().size(), 1u);
    // Compares pointers: the AdChoices icon is the very object held by the attribution, not a
    // second download of it.
    EXPECT_EQ(ad->adChoicesIcon(), attribution->icons()[0]);
    // The reasons are there because the default reason has a ping URL; without one, neither mute
    // asset is stored.
    EXPECT_EQ(assets->muteThisAdReasons()->size(), 1u);
    // The query tells the default URL (r=0) from that of the single reason (r=1).
    EXPECT_EQ(assets->muteThisAdDefaultMuteURL()->query(), "r=0");
    // The configuration names no custom assets, so this must be an empty map and not an absent
    // one.
    ASSERT_TRUE(assets->customAssets());
    EXPECT_TRUE(assets->customAssets()->empty()) << "always present";

    ASSERT_TRUE(ad->nativeAdContext());
    EXPECT_FALSE(ad->nativeAdContext()->notificationKey()) << "a private page without ad_mid";
    ASSERT_TRUE(ad->overlayView());
    auto watermark = std::dynamic_pointer_cast<platform::UIPatternView>(ad->watermarkView());
    ASSERT_TRUE(watermark) << "the server's picture, repeated over the ad";
    EXPECT_FALSE(watermark->isUserInteractionEnabled());
    // The order of the monitors is part of what is checked: the view monitor comes directly after
    // the visibility monitor, and the click confirming monitor comes last.
    const auto kinds = ad->monitorKinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "GADNativeAdClickAndImpressionMonitor"), kinds.end());
    auto visibility = std::find(kinds.begin(), kinds.end(), "GADAdVisibilityMonitor");
    ASSERT_NE(visibility, kinds.end());
    // The next position must exist before it is read below.
    ASSERT_NE(visibility + 1, kinds.end());
    EXPECT_EQ(*(visibility + 1), "GADNativeAdViewMonitor");
    EXPECT_EQ(kinds.back(), "GADNativeClickConfirmingViewMonitor");

    // The media's main image follows the configuration's order although the image list follows the
    // downloads, so here it is the second entry of that list.
    auto media = std::dynamic_pointer_cast<GADImageMediaContent>(assets->mediaContent());
    ASSERT_TRUE(media) << "no video or HTML: the image media";
    ASSERT_TRUE(media->mainImage());
    EXPECT_EQ(media->mainImage()->imageURL()->path(), "/native/image/1200x627.png") << "the first image listed";
}

TEST_F(SingleNativeAdRenderer, TextAssetsTestLabelAndCustomAssets) {
    struct Case {
        const char* name;
        const char* configuration;
        // None means that the ad must have no headline at all, which is different from an empty
        // one.
        std::optional<std::string> headline;
        // None stands for a configuration without a template_id.
        std::optional<std::string> type;
    };
    // The label is put before the headline with a colon, so "Testing" and "Concert" give "Testing:
    // Concert", and "Test mode" is used when no text is given. A label alone creates no headline.
    // The template is accepted both as a number and as a string.
    const Case cases[] = {
        {"label with its text", R"({"type": "native", "template_id": 6, "headline": "Concert", "render_test_label": true,
                                     "test_label_text": "Testing"})", "Testing: Concert", "6"},
        {"default label", R"({"type": "native", "template_id": "6", "headline": "Concert", "render_test_label": true})",
         "Test mode: Concert", "6"},
        {"no label asked", R"({"type": "native", "template_id": 3, "headline": "Concert"})", "Concert", "3"},
        {"label without headline", R"({"type": "native", "template_id": 6, "render_test_label": true})", std::nullopt, "6"},
        {"mistyped headline, no type", R"({"headline": 5})", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto answers = render(configuration(c.configuration));
        auto ad = onlyAd(*answers);
        ASSERT_TRUE(ad);
        // A headline of the wrong type counts as missing: the number 5 is not turned into "5", and
        // the render still succeeds.
        EXPECT_EQ(ad->assets()->headline(), c.headline);
        EXPECT_EQ(ad->adConfigurationAdType(), c.type);
    }

    // Of the six entries only Caption and Logo survive. An unsupported type, an empty name, a
    // value that is not a string and an entry that is not a dictionary are each skipped without
    // failing the ad.
    auto answers = render(configuration(R"({"type": "native", "template_id": 3, "custom_template_id": "10063170",
        "custom_assets": [
            {"name": "Caption", "type": "string", "string_value": "Jazz tonight"},
            {"name": "Logo", "type": "image", "image_value": {"url": "{{BASE_URL}}/native/image/120x60.png"}},
            {"name": "Clip", "type": "video", "string_value": "skipped"},
            {"name": "", "type": "string", "string_value": "no name"},
            {"name": "Number", "type": "string", "string_value": 7},
            "not a dictionary"]})"));
    auto ad = onlyAd(*answers);
    ASSERT_TRUE(ad);
    auto custom = ad->assets()->customAssets();
    ASSERT_TRUE(custom);
    ASSERT_EQ(custom->size(), 2u);
    // A custom asset holds either a string or an image. Asking for the wrong kind, or for a name
    // that is not there, throws and so fails the test.
    EXPECT_EQ(std::get<std::string>(custom->at("Caption")), "Jazz tonight");
    auto logo = std::get<std::shared_ptr<GADNativeAdImage>>(custom->at("Logo"));
    ASSERT_TRUE(logo->image());
    // No width or height was configured, so the ratio comes from the loaded picture: 120 / 60 = 2.
    EXPECT_DOUBLE_EQ(logo->aspectRatio(), 2.0);
    EXPECT_EQ(ad->nativeAdFeatures().customFormatID(), "10063170");

    // The same configuration gave "Test mode: Concert" above, so only the setting can account for
    // the difference. It stays off until TearDown, which is why this step comes after the label
    // cases.
    pageroad::setSettings({{"gads:nativeTestAdLabel:enabled", Value(false)}});
    auto unlabelled = onlyAd(*render(configuration(
        R"({"type": "native", "template_id": 6, "headline": "Concert", "render_test_label": true})")));
    ASSERT_TRUE(unlabelled);
    EXPECT_EQ(unlabelled->assets()->headline(), "Concert") << "the label switched off";
}

TEST_F(SingleNativeAdRenderer, MuteReasonsWithoutADefaultPingURLStoreNeitherMuteAsset) {
    // The default reason is present but empty. The listed reason is complete in itself and is
    // still dropped, because the two mute assets are stored together or not at all.
    auto ad = onlyAd(*render(configuration(R"({"type": "native", "template_id": 6,
        "mute": {"reasons": [{"reason": "Not interested", "ping_url": "{{BASE_URL}}/sink/ping/mute?r=1"}],
                 "default_reason": {}}})")));
    ASSERT_TRUE(ad);
    EXPECT_FALSE(ad->assets()->muteThisAdReasons());
    EXPECT_FALSE(ad->assets()->muteThisAdDefaultMuteURL());
    EXPECT_EQ(ad->watermarkView(), nullptr) << "no watermark asked for";
}

TEST_F(SingleNativeAdRenderer, WithImageLoadingOffOnlyAttributionIconsLoad) {
    // Every kind of image appears once or more, so that the exception for attribution icons shows
    // against the icon, the image list and the custom asset.
    auto answers = render(configuration(R"({"type": "native", "template_id": 6,
        "options": {"native": {"disable_image_loading": true}},
        "app_icon": {"url": "{{BASE_URL}}/native/image/64x64.png"},
        "images": [{"url": "{{BASE_URL}}/native/image/30x10.png", "width": 30, "height": 10},
                   {"url": "{{BASE_URL}}/native/image/10x10.png"}],
        "custom_assets": [{"name": "Logo", "type": "image", "image_value": {"url": "{{BASE_URL}}/native/image/8x8.png"}}],
        "attribution": {"images": [{"url": "{{BASE_URL}}/native/image/15x15.png"}]}})"));
    auto ad = onlyAd(*answers);
    ASSERT_TRUE(ad);
    auto images = ad->assets()->images();
    ASSERT_TRUE(images);
    // With no downloads there is no finishing order, so the list keeps the order of the
    // configuration.
    EXPECT_EQ(imageURLs(*images), (std::vector<std::string>{"/native/image/30x10.png", "/native/image/10x10.png"}))
        << "the unloaded images, in their order";
    // The image object exists and knows its address, but holds no picture.
    EXPECT_FALSE((*images)[0]->image());
    // Without a picture the ratio can only come from the configured numbers: 30 / 10 = 3.
    EXPECT_DOUBLE_EQ((*images)[0]->aspectRatio(), 3.0) << "from the width and height given";
    EXPECT_FALSE(ad->assets()->icon()->image());
    EXPECT_FALSE(std::get<std::shared_ptr<GADNativeAdImage>>(ad->assets()->customAssets()->at("Logo"))->image());
    ASSERT_EQ(ad->assets()->attribution()->icons().size(), 1u);
    EXPECT_TRUE(ad->assets()->attribution()->icons()[0]->image());
}

TEST_F(SingleNativeAdRenderer, ImagesThatFailAreLeftOutUnlessRequired) {
    struct Case {
        const char* name;
        const char* configuration;
        std::optional<std::string> error;  // none: an ad
    };
    // The names in required_assets are configuration keys or, as with "Logo", the name of a custom
    // asset. The message carries a cause when a single load or the media fails, and none when the
    // image list or the attribution icons just end up empty. One loaded image is enough for
    // "images", and any image is enough for required media to fall back on.
    const Case cases[] = {
        {"required icon answering 404",
         R"({"required_assets": ["app_icon"], "app_icon": {"url": "{{BASE_URL}}/native/image/missing.png"}})",
         "Failed to load required asset due to error: Failed to load data. Received 13 bytes."},
        {"required custom image that is no picture",
         R"({"required_assets": ["Logo"], "custom_assets": [{"name": "Logo", "type": "image",
             "image_value": {"url": "{{BASE_URL}}/native/image/text.png"}}]})",
         "Failed to load required asset due to error: Failed to load data. Received 21 bytes."},
        {"required images, none loads",
         R"({"required_assets": ["images"], "images": [{"url": "{{BASE_URL}}/native/image/empty.png"}]})",
         "Failed to load required asset."},
        {"required attribution without an icon", R"({"required_assets": ["attribution"], "attribution": {"text": "Ad"}})",
         "Failed to load required asset."},
        {"required media without video, HTML or image", R"({"required_assets": ["media_content"]})",
         "Failed to load required asset due to error: Invalid video configuration."},
        {"required HTML media without HTML, no image", R"({"required_assets": ["media_content"], "html_config": {}})",
         "Failed to load required asset due to error: Attempted to load HTML media content but an HTML string was not "
         "specified."},
        {"required media failing with an image to fall back on",
         R"({"required_assets": ["media_content"], "html_config": {}, "images": [{"url": "{{BASE_URL}}/native/image/5x5.png"}]})",
         std::nullopt},
        {"icon that fails, not required", R"({"app_icon": {"url": "{{BASE_URL}}/native/image/missing.png"}})", std::nullopt},
        {"required images, one of two loads",
         R"({"required_assets": ["images"], "images": [{"url": "{{BASE_URL}}/native/image/missing.png"},
                                                       {"url": "{{BASE_URL}}/native/image/5x5.png"}]})",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto answers = render(configuration(c.configuration));
        // A fatal assertion leaves the whole test and not just this case, so the cases after it do
        // not run.
        ASSERT_EQ(answers->answers.size(), 1u);
        const auto& answer = answers->answers[0];
        if (!c.error) {
            EXPECT_EQ(answer.ads.size(), 1u);
            EXPECT_TRUE(answer.errors.empty());
            continue;
        }
        EXPECT_TRUE(answer.ads.empty());
        ASSERT_EQ(answer.errors.size(), 1u);
        EXPECT_EQ(answer.errors[0].domain(), "com.zivire.vorov.internal");
        // Each of these failures has the same domain and code; only the description tells which
        // one it was.
        EXPECT_EQ(answer.errors[0].code(), 16);
        EXPECT_EQ(answer.errors[0].localizedDescription(), *c.error);
    }
}

// A failed asset ends the render: the loads still running neither load the page nor answer again.
TEST_F(SingleNativeAdRenderer, AnswersOnceWhenARequiredAssetFailsWhileOthersLoad) {
    // The icon fails while the image is held back for 0.3 s, so a load is still running when the
    // render answers.
    auto answers = render(configuration(R"({"type": "native", "template_id": 6, "required_assets": ["app_icon"],
        "app_icon": {"url": "{{BASE_URL}}/native/image/missing.png"},
        "images": [{"url": "{{BASE_URL}}/native/image/20x20.png?delay=0.3"}]})"));
    ASSERT_EQ(answers->count(), 1u);
    EXPECT_EQ(answers->answers[0].errors.at(0).code(), 16);
    // Expects the wait to run out: 3 s is ten times the image's delay, which leaves time for a
    // wrong second answer to show up.
    EXPECT_FALSE(waitFor([&] { return answers->count() > 1; }, 3));
}

TEST_F(SingleNativeAdRenderer, APageThatDoesNotLoadFailsTheRenderWithCode5) {
    // A space is not allowed in a host name, so the address itself is invalid and the failure does
    // not depend on a server.
    pageroad::setSettings({{"native_ad_html_url", Value("http://a b/native_ads.html")}});
    auto answers = render(configuration(R"({"type": "native", "template_id": 6, "headline": "No page"})"));
    ASSERT_EQ(answers->count(), 1u);
    EXPECT_TRUE(answers->answers[0].ads.empty());
    ASSERT_EQ(answers->answers[0].errors.size(), 1u);
    EXPECT_EQ(answers->answers[0].errors[0].domain(), "com.zivire.vorov.internal");
    // The page has its own code, unlike a failed required asset, which gives 16.
    EXPECT_EQ(answers->answers[0].errors[0].code(), 5);
    EXPECT_EQ(answers->answers[0].errors[0].localizedDescription(), "Invalid native ad page URL.");
}

TEST_F(SingleNativeAdRenderer, AnAdMidUsesTheSharedPageUnderThatKey) {
    auto answers = render(configuration(R"({"type": "native", "template_id": 6, "headline": "Shared", "ad_mid": "mid-42"})"));
    auto ad = onlyAd(*answers);
    ASSERT_TRUE(ad);
    ASSERT_TRUE(ad->nativeAdContext());
    // The key is the ad_mid itself; the first test shows that without one the context has no key.
    EXPECT_EQ(ad->nativeAdContext()->notificationKey(), "mid-42");
}

TEST_F(SingleNativeAdRenderer, AMeasuredAdLoadsItsVerificationPageAndIsMeasuredThroughIt) {
    struct Case {
        const char* name;
        const char* configuration;
        bool measured;
        // Defaults to off, so only the media type case has to name it.
        bool mediaTypeDecides = false;  // the setting that lets "media_type" tell a video ad
    };
    // Being measured takes both enable_omid and a verification page. In the second case the media
    // type declares a video, so the page given is not used, and there is no video page to measure
    // through either.
    const Case cases[] = {
        {"measured", R"({"enable_omid": true, "impression_type": 2, "omid_settings": {
            "omid_partner_name": "Sonvale Native", "omid_base_url": "{{BASE_URL}}/mads/creatives/",
            "omid_html": "<!DOCTYPE html><html><body>verification</body></html>"}})", true},
        {"media type 1 says video", R"({"enable_omid": true, "omid_settings": {"media_type": 1,
            "omid_partner_name": "Sonvale Native", "omid_html": "<!DOCTYPE html><html><body>verification</body></html>"}})",
         false, true},
        {"measurement off", R"({"omid_settings": {"omid_html": "<html></html>"}})", false},
        {"no verification page", R"({"enable_omid": true, "omid_settings": {"omid_partner_name": "Sonvale Native"}})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the ad announces about its verification page: "will" always, "did" once loaded.
        std::vector<std::pair<std::string, std::shared_ptr<platform::Object>>> announced;
        std::mutex announcedLock;
        // Declared after the list and the lock its callbacks use, so it is destroyed before them
        // at the end of each case.
        GADObserverCollection observers;
        for (const char* name : {"com.zivire.ad.load.omid.will", "com.zivire.ad.load.omid.did"}) {
            // Registered for all objects and before the render, because the ad that will post does
            // not exist yet.
            observers.addObserverForName(name, GADObserverCollection::allObjects(), nullptr, [&](const GADNotification& n) {
                std::lock_guard guard(announcedLock);
                announced.emplace_back(n.name, n.object);
            });
        }
        // The verification page's own bound (10 s) is one a loaded machine can pass, and a page
        // that does not load in time leaves the ad unmeasured: the cases here are not about it.
        pageroad::setSettings({{"gads:omid_use_media_type_for_native:enabled", Value(c.mediaTypeDecides)},
                               {"gads:omid:native_timeout", Value(45)}});
        auto ad = onlyAd(*render(configuration(c.configuration)));
        ASSERT_TRUE(ad);
        const auto kinds = ad->monitorKinds();
        auto activeView = std::find(kinds.begin(), kinds.end(), "GADActiveViewMonitor");
        ASSERT_NE(activeView, kinds.end());
        ASSERT_NE(activeView + 1, kinds.end());
        // The verification monitor's place is directly after the active view monitor, and an
        // unmeasured ad has something else there.
        EXPECT_EQ(*(activeView + 1) == "GADAdVerificationNativeMonitor", c.measured);
        // The check above looks at one position only; the count also rules out a second monitor
        // elsewhere.
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "GADAdVerificationNativeMonitor"), c.measured ? 1 : 0);
        const size_t posts = c.measured ? 2 : 1;
        // The notifications are waited for separately, since having the ad does not prove that
        // both have arrived.
        EXPECT_TRUE(waitFor([&] {
            std::lock_guard guard(announcedLock);
            return announced.size() >= posts;
        }));
        std::lock_guard guard(announcedLock);
        ASSERT_EQ(announced.size(), posts);
        EXPECT_EQ(announced[0].first, "com.zivire.ad.load.omid.will");
        EXPECT_EQ(announced[0].second, ad);
        if (c.measured) {
            EXPECT_EQ(announced[1].first, "com.zivire.ad.load.omid.did");
            EXPECT_EQ(announced[1].second, ad);
        }
    }
}

// A "video" goes to the native video page, whose web view also carries the ad's measurement.
TEST_F(SingleNativeAdRenderer, AVideoAdGetsItsVideoPageAsMediaAndIsMeasuredThroughIt) {
    auto ad = onlyAd(*render(configuration(R"({"type": "native", "template_id": 6, "headline": "A video",
        "images": [{"url": "{{BASE_URL}}/native/image/16x9.png"}],
        "video": {"src": "{{BASE_URL}}/videos/green.mp4", "startMuted": true},
        "enable_omid": true, "omid_settings": {"omid_partner_name": "Sonvale Native",
                                               "omid_html": "<!DOCTYPE html><html><body>verification</body></html>"}})")));
    ASSERT_TRUE(ad);
    // The configuration also has an image, which would have become the media if the video had not
    // won; the cast tells the two apart.
    auto media = std::dynamic_pointer_cast<GADAdMediaContent>(ad->assets()->mediaContent());
    ASSERT_TRUE(media) << "the video page's media, not the image";
    auto page = std::dynamic_pointer_cast<GADWebAdView>(media->mediaView());
    ASSERT_TRUE(page);
    const std::string expected = R"([{"src":")" + server().baseURL() + R"(/videos/green.mp4","startMuted":true}])";
    // The page fills this in on its own time, so it is read again until it matches. The text must
    // match exactly: an array of one entry means that the page was asked to render once, with the
    // configured values unchanged.
    EXPECT_EQ(pageValueUntil(page, "JSON.stringify(window.rendered)", [&](const Value& v) { return v.stringValue() == expected; })
                  .stringValue(),
              expected);
    EXPECT_TRUE(media->videoController()) << "the page's video is followed by the content's controller";
    EXPECT_FALSE(ad->assets()->extraAssets()) << "only immersive videos have extra assets";

    // A video ad loads no verification page of its own: it is measured through the video page.
    const auto kinds = ad->monitorKinds();
    // The configuration includes verification HTML as well, so a count of one shows that it does
    // not add a second monitor.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "GADAdVerificationNativeMonitor"), 1);
}

TEST_F(SingleNativeAdRenderer, AnImmersiveVideoHandsBackItsSourceAsTheMediaURLExtraAsset) {
    // Immersive wins over an HTML media.
    auto ad = onlyAd(*render(configuration(R"({"type": "native", "template_id": 6, "headline": "Immersive",
        "is_immersive_video": true, "video": {"src": "{{BASE_URL}}/videos/green.mp4"},
        "html_config": {"html": "<html></html>", "width": 320, "height": 180},
        "extra_assets": {"orientation": "portrait"}})")));
    ASSERT_TRUE(ad);
    // Only immersive content passes this cast, so HTML media chosen in its place would fail the
    // next line.
    auto content = std::dynamic_pointer_cast<GADImmersiveVideoMediaContent>(ad->assets()->mediaContent());
    ASSERT_TRUE(content);
    // The configured extra assets are kept and the video's source is added to them under
    // "mediaUrl".
    EXPECT_EQ(ad->assets()->extraAssets(),
              (Value::Dictionary{{"orientation", Value("portrait")}, {"mediaUrl", Value(server().baseURL() + "/videos/green.mp4")}}));

    // Looks at the content as an application would, through the public media object that wraps it.
    auto facade = std::make_shared<GADMediaContent>();
    facade->setInternalMediaContent(content);
    EXPECT_FALSE(facade->hasVideoContent()) << "the application plays the source itself";
    EXPECT_EQ(facade->mainImage(), nullptr);
    EXPECT_EQ(facade->aspectRatio(), 0);
    EXPECT_EQ(facade->duration(), 0);
}

// Nothing asks for the media, yet an immersive video that fails fails the render with its error.
TEST_F(SingleNativeAdRenderer, AnImmersiveVideoThatFailsFailsTheRender) {
    struct Case {
        const char* name;
        // Null keeps the devserver's page from SetUp, while an empty string replaces it with no
        // page.
        const char* supportURL;
        const char* configuration;
        const char* error;
    };
    const Case cases[] = {
        {"no video", nullptr, R"({"is_immersive_video": true})", "Video configuration must not be nil."},
        {"no page", "", R"({"is_immersive_video": true, "video": {"src": "{{BASE_URL}}/videos/green.mp4"}})",
         "Invalid video support URL when loading immersive video media content."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The override outlasts this iteration, so a case that needs the default page has to come
        // before one that sets its own.
        if (c.supportURL) pageroad::setSettings({{"native_ad_video_support_url", Value(c.supportURL)}});
        auto answers = render(configuration(c.configuration));
        ASSERT_EQ(answers->count(), 1u);
        EXPECT_TRUE(answers->answers[0].ads.empty());
        ASSERT_EQ(answers->answers[0].errors.size(), 1u);
        // The code is the media's own and not the 16 of a required asset, because neither
        // configuration lists any required assets.
        EXPECT_EQ(answers->answers[0].errors[0].code(), 22);
        EXPECT_EQ(answers->answers[0].errors[0].localizedDescription(), c.error);
    }
}
