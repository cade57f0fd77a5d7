/*
 * Prepares tracking URL strings for sending by replacing their session macros, keeping the order
 * of the text members. Both functions share one loop, and the sequence numbers come from the
 * shared request statistics.
 */
#include "ads/measure/lifecycle/GADSessionURLStrings.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/util/GADStringHelpers.h"
#include "ads/request/signals/GADRequestStatisticsSignals.h"

std::optional<std::vector<std::string>> GADURLStringsWithSessionParametersAndRefresh(
    const std::optional<platform::Value::Array>& strings, bool refresh) {
    // No array gives no result, while an empty array gives an empty list.
    if (!strings) return std::nullopt;
    std::vector<std::string> filled;
    for (const platform::Value& member : *strings) {
        if (!member.isString()) continue;
        std::string text = *member.asString();
        GADStringByReplacingMacro(text, std::string("gw_sessid"), GADSessionNumber());
        // The number is drawn before looking for the macro, so a string without "gw_seqnum" uses
        // one up too.
        GADStringByReplacingMacro(
            text, std::string("gw_seqnum"),
            std::to_string(GADRequestStatisticsSignals::sharedInstance()->nextSequenceNumber()));
        GADStringByReplacingMacro(text, std::string("gw_adnetrefresh"), std::string(refresh ? "1" : "0"));
        filled.push_back(std::move(text));
    }
    return filled;
}

std::optional<std::vector<std::string>> GADURLStringsWithSessionParameters(
    const std::optional<platform::Value::Array>& strings) {
    return GADURLStringsWithSessionParametersAndRefresh(strings, false);
}
