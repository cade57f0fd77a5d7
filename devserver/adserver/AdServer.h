#pragma once
// The ad server's decisions: which answer an ad request gets, what it logged, and which
// application-settings answer the page fetches. Route handlers (devserver/routes/mads.cpp) do
// the HTTP side. Safe from any thread.
//
// Answers by name, each a fixture "adserver/<name>.json" unless said otherwise:
//   "banner" (320x50 HTML creative, "FirstPartyRendererBanner", "refresh_interval" 60, load,
//   one-pixel and click tracking URLs on the ping sink), "banner_300x250" (the same as a 300x250
//   medium rectangle), "banner_flow_control" (a flow-control
//   banner whose one-pixel URL is the flow-control endpoint's value reply), "banner_loop" (a 320x50
//   creative whose script loops for ever as it loads, with a render time-out of 60 s),
//   "banner_safe_browsing" (a 320x50 banner reporting to "/sb/report" when released, its
//   one-pixel ping redirected once), "banner_click_protection" (a 320x50 banner with click
//   protection on, whose creative asks the SDK to open its landing page when clicked),
//   "interstitial" (HTML creative whose text is a link, "FirstPartyRendererInterstitial", its "ad_type" the first
//   type the request asked for), "interstitial_actions" (a landscape interstitial whose creative
//   closes itself and records the orientations it is told), "rewarded" (2.5 "coins", a reward
//   ping, and a creative that grants twice once shown), "nofill",
//   "public_error", "parallel" (two configurations, parallel keys and a serial flag),
//   "no_content" (status 204, no body), "server_error" (status 500), "malformed" (a body that
//   is not JSON).
// The MRAID creatives (fixtures/mraid/creatives/), banners of 320x50 unless said otherwise:
//   "mraid_resize" (four resizes: valid, off screen allowed, off screen refused, invalid),
//   "mraid_expand" (one-part and two-part expand), "mraid_orientation" (an interstitial setting
//   its orientation properties), "mraid_unload", "mraid_compliance" (the standard test creative;
//   its results go to "/sink/ping/mraid-compliance"), "mraid_click_protection" (a resize and an
//   expand, click protection on).
// The measured creatives ("enable_omid", with the service script put in, see OMIDCreatives.h;
// each loads fixtures/omid/verification.js): "omid_banner" (320x50, impression type 2),
// "omid_interstitial" (impression type 1), "omid_native" (a native ad whose "omid_settings"
// hold the measurement page, the partner name and the session-service switch) and
// "omid_mraid_expand" ("mraid_expand", measured). The web creatives report their impression to
// the service script when the SDK tells them "onSdkImpression".
// The native ads (images from /native/image/): "native_app_install" (every unified asset, two
// images, attribution with an icon, mute reasons, publisher reporting allowed),
// "native_content" (a content ad with a test label, open to confirmed clicks),
// "native_custom_template" (custom format "10063170": a text and an image asset),
// "native_required_asset_missing" (a required icon that answers 404), "native_images_disabled"
// (image loading off), "native_multiple" (three ads for four asked, the second without a
// renderer), "native_image_order" (a slow image, a fast one and a missing one) and
// "native_html_media" (an "html_config" media with a fallback image), "native_video_media" (a
// "video" played on the native video page, /videos/green.mp4, muted, with a fallback image)
// and "native_immersive" (an immersive video of the same file, with extra assets).
// The test network's bids (mediation entries naming its adapter, "GADMediationAdapterTestNetwork",
// with its credentials and the ad URL of its server): "testnetwork_banner" (320x50,
// "RtbRendererBanner"), "testnetwork_interstitial", "testnetwork_rewarded" (3 "coins"),
// "testnetwork_rewarded_interstitial" (5 "gems"), "testnetwork_app_open" and "testnetwork_native"
// ("RtbRendererNative", its native ad route); and, through the native picker
// ("ThirdPartyUnifiedRendererNative"), "testnetwork_native_legacy" (its legacy adapter,
// "GADMAdapterTestNetworkLegacy") and "testnetwork_native_custom_event" (its custom event,
// "TestNetworkNativeCustomEvent", the credentials as the JSON server parameter).
// Without an answer set for its ad unit, a request gets "rewarded" for the rewarded formats,
// "interstitial" for the other full-screen formats, "banner_300x250" when it asks for a 300x250
// banner and "banner" otherwise. Any answer may be
// delayed (the slow answer).

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "devserver/adserver/AdRequestDecoder.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace devserver::adserver {

struct AnswerChoice {
    std::string answer;
    double delaySeconds = 0;
};

class AdServer {
public:
    static bool isKnownAnswer(std::string_view name);
    // Application-settings answers: "ok", "error_message", "unsuccessful", "non_text",
    // "unparsable", "status_2", "missing_ttl".
    static bool isKnownAppSettingsVariant(std::string_view name);

    // {"ad_unit", "answer", "delay"}; an Error naming what is wrong.
    platform::Result<bool> applyAnswerRequest(std::string_view body);
    void setAnswer(const std::string& adUnit, AnswerChoice choice);
    AnswerChoice choose(const DecodedAdRequest& request) const;

    // {"method", "path", "query", "headers", "body" (the decoded form text), "compressed",
    // "form" ("post" or "query"), "signals", "ad_unit", "format", "request_id", "answer"} or,
    // for a request that did not decode, {"method", "path", "query", "headers", "error"}.
    void record(platform::Value entry);
    platform::Value::Array requests() const;

    platform::Result<bool> applyAppSettingsRequest(std::string_view body);
    // The page's answer for `settingsDocument` (the fixture text, a JSON object) under the
    // current variant: {"isSuccessful", "appSettingsJson"} or an error form.
    platform::Value appSettingsAnswer(const std::string& settingsDocument) const;

    void reset();

private:
    mutable std::mutex mutex_;
    std::map<std::string, AnswerChoice> answers_;  // by ad unit
    platform::Value::Array requests_;
    std::string appSettingsVariant_ = "ok";
};

}  // namespace devserver::adserver
