/*
 * Copies the wanted names from a parameter dictionary into a new one, leaving out those the lookup
 * does not find, so a missing name stays absent.
 */
#include "ads/video/config/GADVideoParameters.h"

#include "ads/render/mraid/GADMRAIDParameters.h"

platform::Value::Dictionary GADVideoParametersWithNames(const platform::Value::Dictionary& parameters,
                                                        const std::vector<std::string_view>& names) {
    platform::Value::Dictionary named;
    for (std::string_view name : names) {
        if (const platform::Value* value = GADMRAIDParameterValue(&parameters, name)) named[std::string(name)] = *value;
    }
    return named;
}
