/*
 * A diagnostic text is wrapped in a JSON object and sent as a POST request. The steps run in
 * order, address, body, request, and the first one that fails ends the report before anything is
 * sent. The outcome is known only to the completion handler, as the function returns without
 * waiting for it.
 */
#include "ads/devtools/debug/GADBadAdReport.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/net/GADURLSession.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADJSON.h"

void GADReportBadAd(const std::string& diagnosticText, std::shared_ptr<GADEventContext> context) {
    if (diagnosticText.empty()) {
        GADLogErrorEvent(nullptr, "Attempted to report bad ad with no diagnostic header.");
        return;
    }
    const std::string urlText = GADSettings::sharedInstance()->stringForKey("bad_ad_reporting_url");
    std::optional<platform::URL> url = GADURLWithString(urlText);
    if (!url) {
        GADLogErrorEventWithFormat(nullptr, "Couldn't create bad ad URL from \"%@\".", urlText);
        return;
    }
    platform::Error jsonError;
    std::optional<std::string> json =
        GADJSONStringFromObject(platform::Value(platform::Value::Dictionary{{"debugHeader", platform::Value(diagnosticText)}}),
                                &jsonError);
    if (!json) {
        GADLogErrorEventWithFormat(nullptr, "Bad ad JSON error: %@", jsonError.localizedDescription());
        return;
    }
    // The body is the raw bytes of the JSON text, which matches the content type given here.
    std::optional<platform::URLRequest> request =
        GADPOSTURLRequest(url, std::vector<uint8_t>(json->begin(), json->end()), std::nullopt, "application/json");
    if (!request) return;
    // The report has to reach the server, so a locally cached response must not answer it.
    request->setCachePolicy(platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    // Without a context from the caller, the request runs in the application's own. The handler
    // looks at the error alone, not at the response or its status.
    GADURLSession::make()->sendRequest(
        std::move(*request), context ? std::move(context) : GADApplication::sharedInstance()->context(),
        GADURLTransactionNotificationPolicyLoggableBody,
        [](std::shared_ptr<const platform::HTTPURLResponse>, std::optional<std::vector<uint8_t>>,
           std::optional<platform::Error> error) {
            if (error) GADLogErrorEventWithFormat(nullptr, "Connection error while reporting bad ad: %@", error->localizedDescription());
        });
}
