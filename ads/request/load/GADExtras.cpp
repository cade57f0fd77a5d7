/*
 * Holds the application's parameters beside a JSON-safe form computed in the setter, so that the
 * two change together and reading either costs no conversion.
 */
#include "ads/request/load/GADExtras.h"

#include "ads/core/util/GADJSON.h"

std::shared_ptr<GADExtras> GADExtras::make() { return std::make_shared<GADExtras>(); }

void GADExtras::setAdditionalParameters(const std::optional<platform::Value::Dictionary>& additionalParameters) {
    additionalParameters_ = additionalParameters;
    // Cleared first, so that setting none leaves no JSON-safe form of earlier parameters.
    JSONSafeAdditionalParameters_.reset();
    if (additionalParameters_) JSONSafeAdditionalParameters_ = GADJSONSafeDictionary(*additionalParameters_);
}

std::shared_ptr<GADExtras> GADExtras::copy() const {
    auto extras = make();
    extras->additionalParameters_ = additionalParameters_;
    extras->JSONSafeAdditionalParameters_ = JSONSafeAdditionalParameters_;
    return extras;
}
