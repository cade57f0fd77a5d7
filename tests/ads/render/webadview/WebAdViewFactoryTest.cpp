// The web ad view an ad configuration asks for: which "*_wv_config" setting it starts from, the
// size it is made at, its OMID creative type and its test label.
#include <gtest/gtest.h>

#include <string>

#include "ErrorReports.h"
#include "WebAdUITest.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/render/renderers/GADWebAdViewFactory.h"
#include "ads/render/web/GADWebAdView.h"

namespace {

using platform::Value;

// Turns short JSON ad configurations into views through GADCreateWebAdViewForAdConfiguration and
// checks what reaches each view's configuration, frame and test label. configurationFrom returns
// its own copy of the dictionary, since the parsed value is gone once it returns. The tests walk
// tables of cases and build a fresh view for each, without asking it to load a page. The settings
// are one shared store: a value written in one case stays until it is overwritten or the base
// fixture's TearDown resets it.
Value::Dictionary configurationFrom(const char* json) { return *Value::fromJSON(json).value().asDictionary(); }

class WebAdViewFactory : public adstest::WebAdUITest {
protected:
    // These entries are added after the base SetUp has put in its early-networking one. The base
    // TearDown resets the store, so none is needed here.
    void SetUp() override {
        WebAdUITest::SetUp();
        // Each per-use setting names itself through the user agent it gives the view.
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"banner_wv_config", Value(R"({"user_agent": "from banner_wv_config"})")},
             {"interstitial_wv_config", Value(R"({"user_agent": "from interstitial_wv_config"})")}});
    }
};

// app_open_ad and rewarded both end up with the banner setting, but rewarded alone is reported:
// the fallback is silent for app_open_ad. The user agent is the marker that tells which setting
// was read.
TEST_F(WebAdViewFactory, TheAdTypeChoosesTheSettingAndOnlyUnknownTypesAreReported) {
    struct Case {
        const char* adType;
        const char* userAgent;
        size_t reported;
    } cases[] = {
        {"interstitial", "from interstitial_wv_config", 0},
        {"banner", "from banner_wv_config", 0},
        {"app_open_ad", "from banner_wv_config", 0},
        {"rewarded", "from banner_wv_config", 1},
    };
    const auto configuration = configurationFrom(R"({"ad_sizes": [{"width": 300, "height": 250}]})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adType);
        // Created before the view, so that a report made while the factory runs is caught.
        adstest::ErrorReports reports;
        auto view = GADCreateWebAdViewForAdConfiguration(configuration, c.adType, nullptr);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->configuration().customUserAgent(), std::optional<std::string>(c.userAgent));
        EXPECT_EQ(reports.count(std::string("Unsupported ad type. Ad type: ") + c.adType), c.reported);
        EXPECT_EQ(view->frame().size.width, 300);
        EXPECT_EQ(view->frame().size.height, 250);
    }
}

// Dynamic size needs a fluid height and the setting at 1 together: the first case lacks the
// height, the last lacks the setting, and both give false. Options left out of the JSON come
// through as an empty MRAID URL and no scrolling.
TEST_F(WebAdViewFactory, TheConfigurationsWebViewOptionsReachTheView) {
    struct Case {
        const char* name;
        const char* configuration;
        const char* dynamicSizeSetting;
        const char* mraid;
        bool scroll;
        bool dynamicSize;
    } cases[] = {
        {"fixed size", R"({"ad_sizes": [{"width": 300, "height": 250}], "mraid_url_string": "https://mraid.test/m.js",
            "is_scroll_enabled": true})", "1", "https://mraid.test/m.js", true, false},
        {"fluid size", R"({"ad_sizes": [{"is_fluid_height": true}]})", "1", "", false, true},
        {"fluid size, setting off", R"({"ad_sizes": [{"is_fluid_height": true}], "is_scroll_enabled": false})", "0", "",
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written for each case because the store is shared: otherwise the last case would still
        // run with the 1 of the case before.
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"enable_dynamic_content_size", Value(c.dynamicSizeSetting)}});
        auto view = GADCreateWebAdViewForAdConfiguration(configurationFrom(c.configuration), "banner", nullptr);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->configuration().MRAIDURLString(), c.mraid);
        EXPECT_EQ(view->configuration().scrollEnabled(), c.scroll);
        EXPECT_EQ(view->configuration().collectDynamicContentSize(), c.dynamicSize);
    }
}

// The third case has a content URL and a media type but no enable_omid, and neither reaches the
// view. With OMID on, media type 1 becomes video and 2 becomes htmlDisplay, and a missing content
// URL stays nullopt.
TEST_F(WebAdViewFactory, OMIDSettingsApplyOnlyWithOMIDOn) {
    struct Case {
        const char* configuration;
        std::optional<std::string> creativeType;
        std::optional<std::string> contentURL;
        bool sessionService;
    } cases[] = {
        {R"({"enable_omid": true, "content_url": "https://content.example/a",
             "omid_settings": {"media_type": 1, "javascript_session_service_enabled": true}})",
         "video", "https://content.example/a", true},
        {R"({"enable_omid": true, "omid_settings": {"media_type": 2}})", "htmlDisplay", std::nullopt, false},
        {R"({"content_url": "https://content.example/a", "omid_settings": {"media_type": 1}})", std::nullopt,
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configuration);
        auto view = GADCreateWebAdViewForAdConfiguration(configurationFrom(c.configuration), "banner", nullptr);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->configuration().omidCreativeType(), c.creativeType);
        EXPECT_EQ(view->configuration().contentURL(), c.contentURL);
        EXPECT_EQ(view->configuration().omidJsSessionServiceEnabled(), c.sessionService);
    }
}

// The configuration asks for the label in both cases, so the setting decides alone: 1 gives true,
// 0 gives false. The text is passed on either way.
TEST_F(WebAdViewFactory, TheTestLabelNeedsTheSettingButItsTextDoesNot) {
    struct Case {
        const char* labelSetting;
        bool rendered;
    } cases[] = {{"1", true}, {"0", false}};
    const auto configuration = configurationFrom(R"({"render_test_label": true, "test_label_text": "Test Ad"})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labelSetting);
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"gads:webviewTestAdLabel:enabled", Value(c.labelSetting)}});
        auto view = GADCreateWebAdViewForAdConfiguration(configuration, "banner", nullptr);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->shouldRenderTestAdLabel(), c.rendered);
        EXPECT_EQ(view->testAdLabelText(), std::optional<std::string>("Test Ad"));
    }
    auto unlabelled = GADCreateWebAdViewForAdConfiguration(configurationFrom(R"({"test_label_text": "Test Ad"})"),
                                                           "banner", nullptr);
    EXPECT_FALSE(unlabelled->shouldRenderTestAdLabel());
    EXPECT_EQ(unlabelled->testAdLabelText(), std::optional<std::string>("Test Ad"));
}

}  // namespace
