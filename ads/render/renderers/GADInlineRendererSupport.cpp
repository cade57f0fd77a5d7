#include "ads/render/renderers/GADInlineRendererSupport.h"

#include "ads/core/events/GADEventContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/measure/safebrowsing/GADSafeBrowsingMonitor.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/request/load/GADAdContent.h"
#include "ads/request/render/GADServerTransaction.h"

GADInlineCreative GADInlineCreativeFromConfiguration(const platform::Value::Dictionary& adConfiguration) {
    const platform::Value::Dictionary ad = GADInlineDictionary(adConfiguration, "ad");
    GADInlineCreative creative;
    if (const platform::Value* html = GADObjectForKeyOfClass(&ad, "ad_html", platform::Value::Type::String)) {
        creative.html = *html->asString();
    }
    const platform::Value* base = GADObjectForKeyOfClass(&ad, "ad_base_url", platform::Value::Type::String);
    creative.baseURL = GADURLWithString(base ? std::optional<std::string>(*base->asString()) : std::nullopt);
    return creative;
}

GADAdRenderingMetadata GADInlineRenderingMetadata() {
    GADAdRenderingMetadata metadata;
    metadata.adNetworkClassName = kGADInlineRendererAdNetworkClassName;
    return metadata;
}

std::shared_ptr<GADEventContext> GADInlineAdContext(const std::shared_ptr<const GADServerTransaction>& transaction) {
    std::shared_ptr<GADEventContext> parent;
    if (transaction && transaction->renderingRequest()) parent = transaction->renderingRequest()->context();
    return GADEventContext::make(parent ? parent : GADEventContext::rootContext(), "ad");
}

std::shared_ptr<GADClickProtection> GADInlineClickProtection(const std::shared_ptr<GADAdContent>& ad,
                                                             const std::shared_ptr<platform::UIView>& view,
                                                             const platform::Value::Dictionary& adConfiguration) {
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
    if (!ad || !transaction) return;
    ad->addMonitor(GADSafeBrowsingMonitor::make(*transaction, creative.baseURL, ad->context(),
                                                GADInlineDictionary(adConfiguration, "safe_browsing")));
}

platform::Value::Dictionary GADInlineDictionary(const platform::Value::Dictionary& adConfiguration, std::string_view key) {
    const platform::Value* found = GADObjectForKeyOfClass(&adConfiguration, key, platform::Value::Type::Dictionary);
    return found ? *found->asDictionary() : platform::Value::Dictionary{};
}

void GADInlineNoteAdVerification(const platform::Value::Dictionary& adConfiguration,
                                 const std::shared_ptr<GADEventContext>& context) {
    if (!GADBoolForKey(&adConfiguration, "enable_omid")) return;
    GADLogErrorEventWithFormat(context, "Ad verification is unavailable. No verification monitor is attached.");
}
