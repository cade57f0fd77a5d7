/*
 * Turns an ad configuration dictionary into the pieces a first-party ad is built from: creative
 * text and base URL, event context, metadata, click protection and monitors. The functions are
 * free and share no state; the ad content object collects the monitors through addMonitor. The ad,
 * and for three of the four monitors its web view, therefore has to be made first. The functions
 * that attach a monitor do nothing when the ad is null.
 */
#include "ads/render/renderers/GADInlineRendererSupport.h"

#include "ads/core/events/GADEventContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/measure/activeview/GADActiveViewMonitor.h"
#include "ads/measure/activeview/GADApplicationVolumeMonitor.h"
#include "ads/measure/safebrowsing/GADSafeBrowsingMonitor.h"
#include "ads/measure/verification/GADAdVerificationMonitor.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/request/load/GADAdContent.h"
#include "ads/request/render/GADServerTransaction.h"

GADInlineCreative GADInlineCreativeFromConfiguration(const platform::Value::Dictionary& adConfiguration) {
    // Read in place: the creative is the only copy of its text taken here.
    const platform::Value* adValue = GADObjectForKeyOfClass(&adConfiguration, "ad", platform::Value::Type::Dictionary);
    // Stays null when "ad" is missing or is not a dictionary; the lookups below then get a null
    // dictionary, and the creative is returned without HTML.
    const platform::Value::Dictionary* ad = adValue ? adValue->asDictionary() : nullptr;
    GADInlineCreative creative;
    if (const platform::Value* html = GADObjectForKeyOfClass(ad, "ad_html", platform::Value::Type::String)) {
        creative.html = *html->asString();
    }
    // An absent base URL is handed over as nullopt and not as an empty string, which keeps "not
    // given" apart from "given but empty".
    const platform::Value* base = GADObjectForKeyOfClass(ad, "ad_base_url", platform::Value::Type::String);
    creative.baseURL = GADURLWithString(base ? std::optional<std::string>(*base->asString()) : std::nullopt);
    return creative;
}

GADAdRenderingMetadata GADInlineRenderingMetadata() {
    GADAdRenderingMetadata metadata;
    // Only the network class name is filled in; the other fields keep the defaults of the struct.
    metadata.adNetworkClassName = kGADInlineRendererAdNetworkClassName;
    return metadata;
}

std::shared_ptr<GADEventContext> GADInlineAdContext(const std::shared_ptr<const GADServerTransaction>& transaction) {
    // The parent stays null when there is no transaction, no rendering request or no context on
    // that request. The "ad" context is then hung under the root context, so the caller gets a
    // child context in each of these cases.
    std::shared_ptr<GADEventContext> parent;
    if (transaction && transaction->renderingRequest()) parent = transaction->renderingRequest()->context();
    return GADEventContext::make(parent ? parent : GADEventContext::rootContext(), "ad");
}

std::shared_ptr<GADClickProtection> GADInlineClickProtection(const std::shared_ptr<GADAdContent>& ad,
                                                             const std::shared_ptr<platform::UIView>& view,
                                                             const platform::Value::Dictionary& adConfiguration) {
    // A local copy, because the lookup below takes the address of a dictionary. A missing
    // "safe_browsing" becomes an empty one, so "protection_enabled" is then simply not found.
    const platform::Value::Dictionary safeBrowsing = GADInlineDictionary(adConfiguration, "safe_browsing");
    const platform::Value* dialog =
        GADObjectForKeyOfClass(&adConfiguration, "debug_dialog_string", platform::Value::Type::String);
    return GADClickProtection::make(ad, view, GADBoolForKey(&safeBrowsing, "protection_enabled"),
                                    dialog ? std::optional<std::string>(*dialog->asString()) : std::nullopt);
}

void GADInlineAddSafeBrowsingMonitor(const std::shared_ptr<GADAdContent>& ad,
                                     const std::shared_ptr<const GADServerTransaction>& transaction,
                                     const GADInlineCreative& creative,
                                     const platform::Value::Dictionary& adConfiguration) {
    // The transaction is checked as well as the ad because it is dereferenced for the monitor
    // below.
    if (!ad || !transaction) return;
    ad->addMonitor(GADSafeBrowsingMonitor::make(*transaction, creative.baseURL, ad->context(),
                                                GADInlineDictionary(adConfiguration, "safe_browsing")));
}

void GADInlineAddActiveViewMonitor(const std::shared_ptr<GADAdContent>& ad, const std::shared_ptr<GADWebAdView>& webAdView,
                                   const std::string& adFormat, const platform::Value::Dictionary& adConfiguration) {
    if (!ad) return;
    // Looked up directly and not through GADInlineDictionary, because the monitor is told the
    // difference between no "active_view" (nullopt) and an empty one.
    const platform::Value* activeView =
        GADObjectForKeyOfClass(&adConfiguration, "active_view", platform::Value::Type::Dictionary);
    ad->addMonitor(GADActiveViewMonitor::make(
        ad, ad, webAdView, webAdView, webAdView, adFormat, GADBoolForKey(&adConfiguration, "is_analytics_logging_enabled"),
        activeView ? std::optional<platform::Value::Dictionary>(*activeView->asDictionary()) : std::nullopt));
}

void GADInlineAddApplicationVolumeMonitor(const std::shared_ptr<GADAdContent>& ad,
                                          const std::shared_ptr<GADWebAdView>& webAdView) {
    if (!ad) return;
    auto monitor = GADApplicationVolumeMonitor::make(webAdView);
    ad->addMonitor(monitor);
    // Reports only after the monitor has been added to the ad, so the creative learns the current
    // state without waiting for a change.
    monitor->reportCurrentAudioState();
}

platform::Value::Dictionary GADInlineDictionary(const platform::Value::Dictionary& adConfiguration, std::string_view key) {
    const platform::Value* found = GADObjectForKeyOfClass(&adConfiguration, key, platform::Value::Type::Dictionary);
    // Returns a copy, independent of the configuration. A missing key, a value of another type and
    // an empty dictionary all look the same to the caller.
    return found ? *found->asDictionary() : platform::Value::Dictionary{};
}

void GADInlineAddAdVerificationMonitor(const std::shared_ptr<GADAdContent>& ad,
                                       const std::shared_ptr<GADWebAdView>& webAdView,
                                       const std::shared_ptr<platform::UIView>& friendlyObstructionView,
                                       const std::string& adType, const platform::Value::Dictionary& adConfiguration) {
    // The same "enable_omid", "content_url" and "omid_settings" keys also configure the web view
    // in GADCreateWebAdViewForAdConfiguration, so a change to how they are read has to be made in
    // both places.
    if (!ad || !GADBoolForKey(&adConfiguration, "enable_omid")) return;
    const platform::Value::Dictionary omidSettings = GADInlineDictionary(adConfiguration, "omid_settings");
    GADAdVerificationReporterParameters parameters;
    parameters.mediaType = GADIntegerForKey(&omidSettings, "media_type", 0);
    parameters.friendlyObstructionView = friendlyObstructionView;
    if (const platform::Value* url = GADObjectForKeyOfClass(&adConfiguration, "content_url", platform::Value::Type::String))
        parameters.contentURL = *url->asString();
    // Read from the top level of the configuration, like "content_url", whereas the media type and
    // the session service switch come from the nested "omid_settings".
    parameters.impressionType = GADIntegerForKey(&adConfiguration, "impression_type", 0);
    parameters.adType = adType;
    parameters.useJavaScriptSessionService = GADBoolForKey(&omidSettings, "javascript_session_service_enabled");
    ad->addMonitor(GADAdVerificationMonitor::make(ad, webAdView, std::move(parameters)));
}
