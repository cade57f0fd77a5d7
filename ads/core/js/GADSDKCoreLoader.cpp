// Fetching and loading the SDK Core page, on the standard and the signed road.

#include "ads/core/app/GADApplication.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/core/js/GADSDKCoreSignature.h"
#include "ads/core/js/GADSDKCoreSigningKey.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/net/GADURLSession.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/settings/GADSettingsDefaultValues.h"
#include "ads/render/web/GADJSContext.h"
#include "platform/core/Clock.h"
#include "platform/net/URLComponents.h"

using platform::Value;

namespace {

constexpr int64_t kSDKCoreLoadErrorCode = 8;
constexpr int64_t kNotificationPolicy = 3;

platform::Error loadError(const char* text) { return GADInternalErrorWithCode(kSDKCoreLoadErrorCode, text); }

// Takes its web view configuration from the settings as they stand at this moment, so a settings
// change shows only in pages made afterwards. Nothing is loaded yet: the caller starts that on the
// page's JS context.
std::shared_ptr<GADSDKCoreContext> makePage(const std::shared_ptr<GADEventContext>& eventContext) {
    const GADWebViewConfiguration configuration(GADSettings::sharedInstance()->dictionaryForKey("sdk_core_wv_config"));
    auto page = GADSDKCoreContext::make();
    page->setJSContext(GADJSContext::make(configuration, eventContext));
    return page;
}

// Adapts the JS context's completion to the loader's: the context reports only an error or none,
// and this adds the page on success. The closure owns a reference to the page, which keeps it
// alive until the load has answered, even after the starting function returned. The caller gets
// either a page or an error, not both.
GADJSContext::LoadCompletion answerWithPage(std::shared_ptr<GADSDKCoreContext> page,
                                            GADSDKCoreContext::LoadCompletion completion) {
    return [page = std::move(page), completion = std::move(completion)](std::optional<platform::Error> error) {
        if (error) {
            completion(nullptr, error);
        } else {
            completion(page, std::nullopt);
        }
    };
}

// Used once the HTML has been fetched as text. The web view did not request it from an address
// itself, so baseURL tells it which address the page belongs to.
void loadHTML(const std::shared_ptr<GADEventContext>& eventContext, const std::string& html,
              const std::optional<platform::URL>& baseURL, GADSDKCoreContext::LoadCompletion completion) {
    auto page = makePage(eventContext);
    page->jsContext()->loadWithHTMLString(html, baseURL, answerWithPage(page, std::move(completion)));
}

// Fetches the page through a URL session; `onBody` gets the answer when it passes the checks both
// roads make, the completion every failure.
using BodyHandler = std::function<void(const platform::HTTPURLResponse& response, std::vector<uint8_t> body)>;
void fetch(const platform::URLRequest& request, const std::shared_ptr<GADEventContext>& eventContext,
           GADSDKCoreContext::LoadCompletion completion, BodyHandler onBody) {
    // Both callbacks are captured by value, so the answer does not depend on this stack frame
    // still existing.
    GADURLSession::make()->sendRequest(
        request, eventContext, kNotificationPolicy,
        [completion, onBody](std::shared_ptr<const platform::HTTPURLResponse> response,
                             std::optional<std::vector<uint8_t>> body, std::optional<platform::Error> error) {
            if (error) {
                completion(nullptr, error);
                return;
            }
            // Must come before the status check and onBody, which dereference both values. Only
            // presence is tested here, so an empty body still goes on to onBody.
            if (!response || !body) {
                completion(nullptr, loadError("Got a network error requesting SDK Core."));
                return;
            }
            const int status = response->statusCode();
            // Codes 200 to 299 pass; a 304 or a 404 becomes an error that carries the code in its
            // text.
            if (status < 200 || status > 299) {
                completion(nullptr,
                           GADInternalErrorWithCode(
                               kSDKCoreLoadErrorCode,
                               GADStringWithFormat("Invalid HTTP status code when requesting SDK Core. Code: %ld",
                                                   static_cast<int64_t>(status))));
                return;
            }
            onBody(*response, std::move(*body));
        });
}

// Adds the query items to the page's address. The result is none only when pageURL is none: if the
// components cannot be put back into a URL, the plain page address is used instead.
std::optional<platform::URL> standardRoadURL(const std::optional<platform::URL>& pageURL) {
    if (!pageURL) return std::nullopt;
    auto components = platform::URLComponents::fromURL(*pageURL, false);
    std::vector<platform::URLQueryItem> items{{"sdk", std::string(kGADSDKRequestIdentifier)}};
    for (const auto& [key, value] : GADSettings::sharedInstance()->dictionaryForKey("sdk_core_query_params")) {
        if (key.empty()) {
            GADLogErrorEvent(nullptr, "Settings contained invalid SDK Core query key");
            continue;
        }
        // Values that are not strings, and empty strings, are left out silently; only an empty key
        // is reported. Settings of {"a": "1", "b": "", "c": 2} add just a=1 after the "sdk" item.
        const std::string* text = value.asString();
        if (text && !text->empty()) items.push_back({key, *text});
    }
    components.setQueryItems(items);
    auto url = components.url();
    return url ? url : pageURL;
}

}  // namespace

void GADSDKCoreContext::loadWithEventContext(std::shared_ptr<GADEventContext> eventContext, LoadCompletion completion) {
    // Decided before any other setting is read: the signed road has its own address setting and
    // ignores the query, cache and session settings used below.
    if (GADApplication::sharedInstance()->enableSSLVerification()) {
        loadWithSSLVerification(std::move(eventContext), std::move(completion));
        return;
    }
    const auto& settings = GADSettings::sharedInstance();
    const auto pageURL = GADURLWithString(settings->stringForKey("sc_html_url"));
    // Kept apart from pageURL: the request carries the added query items, while fetched HTML is
    // later loaded with the plain pageURL as its base.
    const auto requestURL = standardRoadURL(pageURL);
    if (!requestURL) {
        // Without an address there is nothing to load; say so rather than load no page.
        completion(nullptr, loadError("Got a network error requesting SDK Core."));
        return;
    }
    platform::URLRequest request(*requestURL);
    if (settings->boolForKey("sdk_core_ignore_cache") ||
        GADApplication::shouldResetPersistentStateWithSettings(*settings)) {
        request.setCachePolicy(platform::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    }
    // On this branch the web view makes the request itself, so none of the checks in fetch apply
    // and errors come only from the JS context.
    if (!settings->boolForKey("sdk_core_url_session")) {
        auto page = makePage(eventContext);
        page->jsContext()->loadWithRequest(request, answerWithPage(page, std::move(completion)));
        return;
    }
    // The completion is copied because two parties need it: fetch for its failures, the body
    // handler for the outcome of the page load. Once fetch has called onBody it does not use its
    // own copy.
    fetch(request, eventContext, completion,
          [eventContext, pageURL, completion](const platform::HTTPURLResponse&, std::vector<uint8_t> body) {
              loadHTML(eventContext, std::string(body.begin(), body.end()), pageURL, completion);
          });
}

// Fetches the body, checks its signature and age, and only then makes a page, so HTML that fails
// the check does not reach a JS context.
void GADSDKCoreContext::loadWithSSLVerification(std::shared_ptr<GADEventContext> eventContext,
                                                LoadCompletion completion) {
    const auto pageURL = GADURLWithString(GADSettings::sharedInstance()->stringForKey("sc_html_url_jw"));
    if (!pageURL) {
        completion(nullptr, loadError("Error generating secondary SDK Core URL."));
        return;
    }
    // Caches are bypassed because a stored answer keeps its old signing time and could fall
    // outside the age limit.
    platform::URLRequest request(*pageURL, platform::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    fetch(request, eventContext, completion,
          [eventContext, pageURL, completion](const platform::HTTPURLResponse& response, std::vector<uint8_t> body) {
              // The clock is read when the answer arrives, not when the request is sent, so time
              // spent on the network counts towards the page's age.
              auto html = GADSDKCoreVerifiedHTML(
                  response.valueForHTTPHeaderField(kGADSDKCoreSignatureHeader), body, platform::Clock::current().now(),
                  GADSettings::sharedInstance()->doubleForKey("sdk_core_signataure_max_age"),
                  GADSDKCoreSigningPublicKeyBase64());
              // A missing header, a bad signature, a stale time and a malformed body all end in
              // this one error; the caller cannot tell them apart.
              if (!html || html->empty()) {
                  completion(nullptr, loadError("SDK Core signature was invalid."));
                  return;
              }
              loadHTML(eventContext, *html, pageURL, completion);
          });
}
