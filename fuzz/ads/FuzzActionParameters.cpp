// The parameters a creative sends with its small actions. The input is a raru URL; its query is
// read as the action road reads it, then every reader of the monitors runs on it. Readers never
// fail: numbers are finite or a default, and local-storage texts give entries or keys only when
// they are JSON of the right shape.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ads/core/net/GADQueryParameters.h"
#include "ads/render/monitors/GADActionParameters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<platform::URL> url =
        platform::URL::fromString(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!url) return 0;
    platform::Value::Dictionary parameters;
    for (const auto& [name, value] : GADQueryParametersFromURL(url, GADQueryNameCase::LowerCased)) {
        parameters[name] = value;
    }
    for (const char* key : {"height", "start", "stop", "cancel", "name", "info", "args"}) {
        const double number = GADActionParameterDouble(&parameters, key, 0);
        if (std::isnan(number)) std::abort();
        (void)GADActionParameterBool(&parameters, key);
        const bool present = GADActionParameterPresent(&parameters, key);
        if (present != GADActionParameterString(&parameters, key).has_value()) std::abort();
    }
    if (std::optional<std::string> args = GADActionParameterString(&parameters, "args")) {
        platform::Error error;
        auto entries = GADLocalStorageEntriesFromArgs(*args, &error);
        if (entries && error.code() != 0) std::abort();
        auto keys = GADLocalStorageKeysFromArgs(*args, &error);
        if (keys && entries) std::abort();  // one text is never both an object and an array
    }
    return 0;
}
