/*
 * Parses mute reasons from server dictionaries, dropping the unusable ones, so the list holds just
 * reasons that have both a text and a URL to ping.
 */
#include "ads/native/ad/GADMuteThisAdReason.h"

#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/util/GADCollectionHelpers.h"

using platform::Value;

std::shared_ptr<GADMuteThisAdReason> GADMuteThisAdReason::fromDictionary(const Value::Dictionary& dictionary) {
    const Value* ping = GADObjectForKeyOfClass(&dictionary, "ping_url", Value::Type::String);
    const Value* reason = GADObjectForKeyOfClass(&dictionary, "reason", Value::Type::String);
    if (!ping || !reason) return nullptr;
    // A reason whose report cannot be sent is no reason to offer.
    auto url = GADURLWithString(*ping->asString());
    if (!url) return nullptr;
    // The constructor is private, so make_shared could not reach it.
    return std::shared_ptr<GADMuteThisAdReason>(new GADMuteThisAdReason(*reason->asString(), std::move(*url)));
}

// One bad entry does not spoil the list: a valid reason, a plain string and a dictionary without
// ping_url give a list of one.
std::optional<GADMuteThisAdReasons> GADMuteThisAdReasonsFromArray(const Value::Array& dictionaries) {
    GADMuteThisAdReasons reasons;
    for (const Value& entry : dictionaries) {
        const Value::Dictionary* dictionary = entry.asDictionary();
        if (!dictionary) continue;
        if (auto reason = GADMuteThisAdReason::fromDictionary(*dictionary)) reasons.push_back(std::move(reason));
    }
    if (reasons.empty()) return std::nullopt;
    return reasons;
}
