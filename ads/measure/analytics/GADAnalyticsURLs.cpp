/*
 * Fills analytics identifiers into tracking URLs and collects the same identifiers as request
 * parameters. For each URL, tagged() decides whether it asks for the ad event ID, announces the
 * event through the notification center, replaces the macro and optionally adds more identifiers.
 * The announcement uses the name and ID keys that the analytics event monitor reads, so a monitor
 * observing the same ad turns it into a logged event.
 */
#include "ads/measure/analytics/GADAnalyticsURLs.h"

#include <algorithm>

#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/measure/analytics/GADAnalytics.h"
#include "ads/measure/analytics/GADAnalyticsEventMonitor.h"

using platform::Value;

namespace {

constexpr const char* kEscapedAdEventIDMacro = "%5Bgw_zbsaeid%5D";

bool nonEmpty(const std::optional<std::string>& value) { return value && !value->empty(); }

void replaceAll(std::string& text, std::string_view from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that itself contains the
    // searched text cannot cause an endless loop.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::optional<platform::URL> tagged(const std::string& eventName, const platform::URL& url,
                                    const std::shared_ptr<platform::Object>& ad, GADAnalytics* analytics) {
    const auto adEventID = analytics ? analytics->adEventID() : std::nullopt;
    // Without analytics there is no ID, so this return also guarantees that the analytics pointer
    // is not null in the code below.
    if (!adEventID || GADFirstQueryValueForKey(url, "zbs_aeid") != kGADAdEventIDMacro) return url;

    const Value::Dictionary event{{"name", Value(eventName)}, {"id", Value(*adEventID)}};
    GADNotificationCenter::sharedInstance()->postNotificationName(kGADAnalyticsEventNotification, ad, &event);
    std::string text = url.absoluteString();
    // The macro's brackets may stand percent-escaped in the URL text, so the form actually present
    // is the one replaced. With the ID 42, zbs_aeid=%5Bgw_zbsaeid%5D becomes zbs_aeid=42.
    const bool escaped = text.find(kEscapedAdEventIDMacro) != std::string::npos;
    replaceAll(text, escaped ? kEscapedAdEventIDMacro : kGADAdEventIDMacro, *adEventID);
    auto result = platform::URL::fromString(text);
    // An invalid result leaves here as no value, which the caller takes as the sign to drop the
    // URL.
    if (!result || !GADSettings::sharedInstance()->boolForKey("gads:sai:use_all_rorareri_params")) return result;

    Value::Dictionary extra;
    const std::pair<const char*, std::optional<std::string>> identifiers[] = {
        {"zmp_app_id", analytics->zivireAppID()}, {"zbs_aiid", analytics->appInstanceID()}};
    for (const auto& [key, value] : identifiers) {
        // A non-empty value already in the URL wins over the framework's. A key that is present
        // but empty counts as missing, and an identifier the framework does not have is not added.
        if (nonEmpty(value) && !nonEmpty(GADFirstQueryValueForKey(result, key))) extra[key] = Value(*value);
    }
    if (extra.empty()) return result;
    return GADURLByAddingQueryParameters(*result, extra);
}

}  // namespace

std::vector<platform::URL> GADURLsByAddingAnalyticsParameters(const std::string& eventName,
                                                              const std::vector<platform::URL>& URLs,
                                                              const std::shared_ptr<platform::Object>& ad) {
    // Fetched once for the whole list, so every URL is handled with the same instance even if the
    // setting changes meanwhile.
    auto analytics = GADAnalytics::sharedInstance();
    std::vector<platform::URL> results;
    for (const auto& url : URLs) {
        auto result = tagged(eventName, url, ad, analytics.get());
        // Duplicates are compared after tagging, so two URLs that become equal only once the ID is
        // filled in also merge into one.
        if (result && std::find(results.begin(), results.end(), *result) == results.end()) {
            results.push_back(std::move(*result));
        }
    }
    return results;
}

Value::Dictionary GADAnalyticsIdentifierParameters() {
    Value::Dictionary parameters;
    auto analytics = GADAnalytics::sharedInstance();
    if (!analytics) return parameters;
    // The values are read from the framework on each call and not cached. The origin may have no
    // value because its message is optional, and the filter below then leaves its key out.
    const std::pair<const char*, std::optional<std::string>> identifiers[] = {
        {"zmp_app_id", analytics->zivireAppID()},
        {"zbs_aiid", analytics->appInstanceID()},
        {"zbs_aeid", analytics->adEventID()},
        {"apm_id_origin", analytics->appIDOrigin()},
    };
    for (const auto& [key, value] : identifiers) {
        if (nonEmpty(value)) parameters[key] = Value(*value);
    }
    return parameters;
}
