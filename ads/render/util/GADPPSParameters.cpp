/*
 * Builds one text parameter from the request's extras, with two settings deciding which entries
 * are taken and which of them survive.
 */
#include "ads/render/util/GADPPSParameters.h"

#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADPatternMatchingValues.h"
#include "ads/core/util/GADRegexHelpers.h"

platform::Value::Dictionary GADPPSParametersFromAdConfiguration(const platform::Value::Dictionary& requestParameters) {
    platform::Value::Dictionary extras;
    if (auto entry = requestParameters.find("extras"); entry != requestParameters.end() && entry->second.asDictionary()) {
        extras = *entry->second.asDictionary();
    }
    const auto& settings = GADSettings::sharedInstance();
    const platform::Value::Dictionary names = settings->dictionaryForKey("pps_tx");
    const std::string patternText = settings->stringForKey("pps_rg");
    if (patternText.empty()) return {};
    std::optional<platform::RegularExpression> pattern = GADRegularExpression(patternText);
    if (!pattern) return {};

    std::string joined;
    for (const auto& [key, name] : names) {
        const std::string* entryName = name.asString();
        // An entry needs both an extras key and a text name; otherwise it is skipped and the rest
        // go on.
        if (key.empty() || !entryName || entryName->empty()) continue;
        std::optional<std::string> text =
            GADPatternMatchingValueString(GADPatternMatchingEvaluate({key}, extras), ",", "~", "~");
        if (!text || text->empty()) continue;
        std::string parts = *text;
        for (char& c : parts) {
            // Values arrive joined with commas, so "1,2" under the name "a" becomes "a=1|2". A
            // comma inside a value is turned into a bar as well.
            if (c == ',') c = '|';
        }
        const std::string entry = *entryName + "=" + parts;
        // The pattern sees the whole "name=values" entry, so it can filter by name as well as by
        // value.
        if (!pattern->firstMatch(entry)) continue;
        joined += (joined.empty() ? "" : "~") + entry;
    }
    if (joined.empty()) return {};
    return {{"pps", platform::Value(joined)}};
}
