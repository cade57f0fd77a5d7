// Web view configurations read from per-use dictionaries and the settings.

#include <gtest/gtest.h>

#include "ads/core/settings/GADSettings.h"
#include "ads/render/web/GADWebViewConfiguration.h"

using platform::Value;

namespace {

// Checks where GADWebViewConfiguration takes each value from: the dictionary it is built with,
// then the shared GADSettings, then a built-in default. GADSettings is a singleton that outlives a
// test, so teardown resets it and no test sees another's entries. Where a test relies on settings,
// it adds them before building the configuration that is meant to read them.
class WebViewConfiguration : public ::testing::Test {
protected:
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }
};

}  // namespace

TEST_F(WebViewConfiguration, AnEmptyDictionaryTakesEveryDefaultFromTheSettings) {
    GADWebViewConfiguration configuration;
    EXPECT_TRUE(configuration.scriptConfigurations().empty());
    EXPECT_FALSE(configuration.loadOnIframeScriptEnabled());
    EXPECT_FALSE(configuration.mediaVisibilityControlsEnabled());
    EXPECT_TRUE(configuration.resizeScriptEnabled());
    EXPECT_TRUE(configuration.suppressIncrementalRendering());
    // No dictionary and no added settings are in play here, so these checks pin the defaults.
    EXPECT_EQ(configuration.preferredContentMode(), 0);
    EXPECT_EQ(configuration.customUserAgent(), std::nullopt);
    EXPECT_EQ(configuration.mediaTypesRequiringUserAction(), 0u);
    EXPECT_EQ(configuration.dataDetectorType(), 0u);
    EXPECT_EQ(configuration.inactiveSchedulingPolicy(), -1);
    EXPECT_EQ(configuration.MRAIDURLString(), "");

    // Several settings go by other names than their dictionary counterparts: wk_iframe_load stands
    // behind enable_iframe_script, and custom_user_agent behind user_agent. Each value here
    // differs from the default checked above, so a setting that was not read would show up as a
    // failure. The strings "1" and "2" must also convert to true and 2.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"wk_iframe_load", Value(true)},
                                                             {"media_vis_control", Value("1")},
                                                             {"enable_wv_resize_script", Value(false)},
                                                             {"preferred_content_mode", Value("2")},
                                                             {"custom_user_agent", Value("SettingsAgent/1")},
                                                             {"suppress_incremental_rendering", Value(false)}});
    // A second object is built because the first one was made before the settings were added.
    GADWebViewConfiguration fromSettings;
    EXPECT_TRUE(fromSettings.loadOnIframeScriptEnabled());
    EXPECT_TRUE(fromSettings.mediaVisibilityControlsEnabled());
    EXPECT_FALSE(fromSettings.resizeScriptEnabled());
    EXPECT_FALSE(fromSettings.suppressIncrementalRendering());
    EXPECT_EQ(fromSettings.preferredContentMode(), 2);
    EXPECT_EQ(fromSettings.customUserAgent(), std::optional<std::string>("SettingsAgent/1"));
}

TEST_F(WebViewConfiguration, DictionaryKeysWinAndAreReadLeniently) {
    // This competing agent in the settings is what makes the later CreativeAgent/2 check prove
    // that the dictionary wins.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"custom_user_agent", Value("SettingsAgent/1")}});
    // Types are mixed on purpose: "3" must read as 3, "yes" and 1 as true, and 0 as false. The
    // resize and rendering flags are false because their default is true.
    GADWebViewConfiguration configuration(Value::Dictionary{
        {"media_types_action", Value("3")},
        {"enable_iframe_script", Value("yes")},
        {"media_viewability", Value(1)},
        {"enable_resize_script", Value(0)},
        {"preferred_content_mode", Value(1)},
        {"user_agent", Value("CreativeAgent/2")},
        {"suppress_incremental_rendering", Value(false)},
        {"inactive_scheduling_policy", Value(2)},
        {"data_detector_types", Value(static_cast<uint64_t>(UINT64_MAX))},
    });
    EXPECT_EQ(configuration.mediaTypesRequiringUserAction(), 3u);
    EXPECT_TRUE(configuration.loadOnIframeScriptEnabled());
    EXPECT_TRUE(configuration.mediaVisibilityControlsEnabled());
    EXPECT_FALSE(configuration.resizeScriptEnabled());
    EXPECT_EQ(configuration.preferredContentMode(), 1);
    EXPECT_EQ(configuration.customUserAgent(), std::optional<std::string>("CreativeAgent/2"));
    EXPECT_FALSE(configuration.suppressIncrementalRendering());
    EXPECT_EQ(configuration.inactiveSchedulingPolicy(), 2);
    // The largest 64-bit value must come through unchanged; a detour through a double could not
    // hold it exactly.
    EXPECT_EQ(configuration.dataDetectorType(), UINT64_MAX);
}

TEST_F(WebViewConfiguration, AnEmptyUserAgentFallsBackToTheSettingAndBothEmptyLeaveItAbsent) {
    const Value::Dictionary emptyAgent{{"user_agent", Value("")}};
    // An empty agent counts as missing, and with no setting to fall back on the result is nullopt,
    // not an empty string.
    EXPECT_EQ(GADWebViewConfiguration(emptyAgent).customUserAgent(), std::nullopt);
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"custom_user_agent", Value("SettingsAgent/1")}});
    EXPECT_EQ(GADWebViewConfiguration(emptyAgent).customUserAgent(), std::optional<std::string>("SettingsAgent/1"));
}

TEST_F(WebViewConfiguration, ScriptEntriesWithoutAScriptAreSkippedAndTheRestKeepTheirOrder) {
    // Only the first and last entries are usable. The others have no script, are not a dictionary,
    // or hold a number or an empty string as the script. The number 7 is not turned into "7",
    // unlike the lenient reading of numbers and flags.
    Value::Array entries{
        Value(Value::Dictionary{{"script", Value("first();")}}),
        Value(Value::Dictionary{{"injection_time", Value(1)}}),
        Value("not a dictionary"),
        Value(Value::Dictionary{{"script", Value(7)}}),
        Value(Value::Dictionary{{"script", Value("")}}),
        Value(Value::Dictionary{{"script", Value("second();")}, {"injection_time", Value("1")},
                                {"for_main_frame_only", Value(true)}}),
    };
    GADWebViewConfiguration configuration(Value::Dictionary{{"script_configuration_array", Value(entries)}});
    // The first entry shows the defaults for missing keys, injection time 0 and all frames; the
    // last shows "1" read as the number 1.
    EXPECT_EQ(configuration.scriptConfigurations(),
              (std::vector<GADWKScriptConfiguration>{{"first();", 0, false}, {"second();", 1, true}}));

    // Added scripts go after those from the dictionary, and a copy taken afterwards carries all
    // three, so the new one sits at index 2.
    configuration.addScriptConfigurations({{"third();", 0, true}});
    GADWebViewConfiguration copy = configuration;
    EXPECT_EQ(copy.scriptConfigurations().size(), 3u);
    EXPECT_EQ(copy.scriptConfigurations()[2].script, "third();");
}

TEST_F(WebViewConfiguration, TheBrowserDefaultAsksForEveryUserActionAndDetector) {
    // No entries were added, so this dictionary is the settings' own default for the key. Both
    // masks come out with every bit set, where an empty dictionary gives 0.
    GADWebViewConfiguration browser(GADSettings::sharedInstance()->dictionaryForKey("browser_wv_config"));
    EXPECT_EQ(browser.mediaTypesRequiringUserAction(), UINT64_MAX);
    EXPECT_EQ(browser.dataDetectorType(), UINT64_MAX);
}
