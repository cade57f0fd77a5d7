/*
 * Converts the members of "data" to credentials in array order; a missing or non-array "data"
 * leaves the list empty.
 */
#include "ads/mediation/registry/GADMediationServerConfiguration.h"

GADMediationServerConfiguration::GADMediationServerConfiguration(const platform::Value::Dictionary& dictionary) {
    auto it = dictionary.find("data");
    if (it == dictionary.end() || !it->second.isArray()) return;
    for (const platform::Value& member : *it->second.asArray()) {
        const auto* entry = member.asDictionary();
        if (!entry) continue;
        if (auto credentials = GADMediationCredentials::fromDictionary(*entry)) credentials_.push_back(credentials);
    }
}
