/*
 * Builds the web view of a creative in two stages. First a web view configuration is filled from
 * the shared settings and from the ad configuration, then the view is made from it at the first
 * configured ad size. The test label is set on the finished view, as it is not part of the web
 * view configuration.
 */
#include "ads/render/renderers/GADWebAdViewFactory.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/core/util/GADJSON.h"
#include "ads/render/renderers/GADServerResponseSizes.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewConfiguration.h"

namespace {

std::optional<std::string> textForKey(const platform::Value::Dictionary& dictionary, std::string_view key) {
    const platform::Value* found = GADObjectForKeyOfClass(&dictionary, key, platform::Value::Type::String);
    return found ? std::optional<std::string>(*found->asString()) : std::nullopt;
}

}  // namespace

std::shared_ptr<GADWebAdView> GADCreateWebAdViewForAdConfiguration(const platform::Value::Dictionary& adConfiguration,
                                                                   const std::string& adType,
                                                                   std::shared_ptr<GADEventContext> context) {
    const auto& settings = GADSettings::sharedInstance();
    // "app_open_ad" shares the banner settings, although it is a supported type of its own.
    const char* settingsKey = adType == "interstitial" ? "interstitial_wv_config" : "banner_wv_config";
    if (adType != "interstitial" && adType != "banner" && adType != "app_open_ad") {
        // Logging does not stop the work: an unknown type still gets a view, made with the banner
        // settings.
        GADLogErrorEventWithFormat(context, "Unsupported ad type. Ad type: %@", adType);
    }
    GADWebViewConfiguration configuration(settings->dictionaryForKey(settingsKey));
    // A missing MRAID URL is set as an empty string, unlike the content URL below, which is passed
    // on as an optional.
    configuration.setMRAIDURLString(textForKey(adConfiguration, "mraid_url_string").value_or(""));
    const GADAdSize adSize = GADAdSizeFromServerResponse(adConfiguration);
    // Needs both a fluid first size and the setting; a fixed size such as 320 x 50 leaves
    // collection off even when the setting is on.
    configuration.setCollectDynamicContentSize(GADAdSizeIsFluid(adSize) &&
                                               settings->boolForKey("enable_dynamic_content_size"));
    configuration.setScrollEnabled(GADBoolForKey(&adConfiguration, "is_scroll_enabled"));
    const platform::Value* scripts =
        GADObjectForKeyOfClass(&adConfiguration, "script_configuration_array", platform::Value::Type::Array);
    if (scripts && !scripts->asArray()->empty()) {
        configuration.addScriptConfigurations(GADWKScriptConfigurationsFromArray(*scripts->asArray()));
    }
    if (GADBoolForKey(&adConfiguration, "enable_omid")) {
        configuration.setContentURL(textForKey(adConfiguration, "content_url"));
        const platform::Value* omid = GADObjectForKeyOfClass(&adConfiguration, "omid_settings", platform::Value::Type::Dictionary);
        const platform::Value::Dictionary* omidSettings = omid ? omid->asDictionary() : nullptr;
        configuration.setOmidJsSessionServiceEnabled(GADBoolForKey(omidSettings, "javascript_session_service_enabled"));
        // Only media type 1 counts as video. A "media_type" that is not given falls back to 0 and
        // so yields "htmlDisplay".
        configuration.setOmidCreativeType(GADIntegerForKey(omidSettings, "media_type", 0) == 1 ? "video" : "htmlDisplay");
    }
    // The context is moved away here, so anything that logs with it has to come before this line.
    // The configuration is passed in here too, which is why its setters run earlier.
    auto webAdView = GADWebAdView::make(platform::CGRectMake(0, 0, adSize.size.width, adSize.size.height),
                                        configuration, std::move(context));
    if (GADBoolForKey(&adConfiguration, "render_test_label") && settings->boolForKey("gads:webviewTestAdLabel:enabled")) {
        webAdView->setShouldRenderTestAdLabel(true);
    }
    // The text is set whether or not the label was switched on above; the two keys are
    // independent.
    if (auto text = textForKey(adConfiguration, "test_label_text")) webAdView->setTestAdLabelText(text);
    return webAdView;
}
