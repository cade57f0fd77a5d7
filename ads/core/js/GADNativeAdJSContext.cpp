/*
 * Loads the native-ad page into a fresh script context and hands that context on only once its
 * load has succeeded.
 */
#include "ads/core/js/GADNativeAdJSContext.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/render/web/GADJSContext.h"

void GADLoadNativeAdJSContext(std::shared_ptr<GADEventContext> eventContext,
                              const std::shared_ptr<platform::Object>& messageSource,
                              GADNativeAdJSContextCallback callback) {
    const auto& settings = GADSettings::sharedInstance();
    const auto url = GADURLWithString(settings->stringForKey("native_ad_html_url"));
    // A missing or unparsable address is answered before this function returns, on the caller's
    // own thread.
    if (!url) {
        // Without an address there is no page to load; the callers hear so instead of waiting.
        callback(nullptr, GADInternalErrorWithCode(GADInternalErrorGeneral, "Invalid native ad page URL."));
        return;
    }
    const GADWebViewConfiguration configuration(settings->dictionaryForKey("native_preprocess_wv_config"));
    auto context = GADJSContext::make(configuration, std::move(eventContext), messageSource);
    // The completion captures `context` because nothing else here owns it once the function
    // returns; a failed load passes on the error and no context.
    context->loadWithRequest(platform::URLRequest(*url), [context, callback](std::optional<platform::Error> error) {
        if (error) {
            callback(nullptr, error);
        } else {
            callback(context, std::nullopt);
        }
    });
}
