/*
 * Writes a video description as JSON and calls the page's render function with it, returning early
 * with an error if there is nothing to send.
 */
#include "ads/native/media/GADRenderNativeVideo.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/util/GADJSON.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"

std::optional<platform::Error> GADRenderNativeVideo(GADWebAdView& view,
                                                    const std::optional<platform::Value>& videoConfiguration) {
    // A missing value and a JSON null are refused alike, since null would otherwise reach the page
    // as renderVideo(null).
    if (!videoConfiguration || videoConfiguration->isNull()) {
        return GADInternalErrorWithCode(GADInternalErrorGeneral, "Video configuration must not be nil.");
    }
    platform::Error error;
    auto json = GADJSONStringFromObject(*videoConfiguration, &error);
    if (!json) return error;
    // JSON text serves as a script literal without quotes: {"a":1} becomes renderVideo({"a":1});.
    view.webViewController()->asyncEvaluateJavaScriptFromString("zivire.vira.nativeAds.renderVideo(" + *json + ");");
    return std::nullopt;
}
