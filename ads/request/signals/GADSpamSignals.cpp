/*
 * Decorates a click URL in two steps, each falling back to the URL reached so far.
 * GADSpamSignalsForAdEvent adds the analytics parameters first, and only then tests the host and
 * reads "ai", so both checks see the tagged URL.
 */
#include "ads/request/signals/GADSpamSignals.h"

#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/measure/analytics/GADAnalytics.h"
#include "ads/measure/analytics/GADAnalyticsURLs.h"
#include "ads/request/signals/GADTouchSignals.h"

bool GADIsHostInDomainList(const platform::URL& url) {
    const std::string host = url.host().value_or("");
    for (const platform::Value& domain : GADSettings::sharedInstance()->arrayForKey("as_domains")) {
        const std::string* text = domain.asString();
        // The length test must come first, since the unsigned subtraction would wrap for a longer
        // entry. Host "ads.test" with entry ".test" compares from 8 - 5 = 3 and matches. Entries
        // that are not text are skipped.
        if (text && host.size() >= text->size() && host.compare(host.size() - text->size(), text->size(), *text) == 0) {
            return true;
        }
    }
    return false;
}

platform::URL GADSpamSignalsForAdEvent(const platform::URL& originalURL, const std::shared_ptr<platform::UIView>& view,
                                       const std::shared_ptr<platform::Object>& ad) {
    platform::URL clickURL = originalURL;
    if (GADAnalytics::sharedInstance()) {
        const auto tagged = GADURLsByAddingAnalyticsParameters("_ac", {originalURL}, ad);
        if (!tagged.empty()) clickURL = tagged.front();
    }
    if (!GADIsHostInDomainList(clickURL)) return clickURL;
    const auto& settings = GADSettings::sharedInstance();
    const std::string ai = GADFirstQueryValueForKey(clickURL, std::string("ai")).value_or("");
    // A missing and an empty "ai" are treated alike: the setting alone decides whether an entry is
    // still requested.
    if (ai.empty() && !settings->boolForKey("enable_spam_signals_without_ai")) return clickURL;
    const bool withView = settings->boolForKey("gesture_view_api_enabled");
    std::string entry;
    if (!GADTouchSignals::sharedInstance().appendClickEntry(entry, ai, withView ? view : nullptr)) return clickURL;
    return GADURLByAddingQueryParameters(clickURL, {{entry, platform::Value("")}}).value_or(clickURL);
}
