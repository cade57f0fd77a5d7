/*
 * Produces the script text and the parameters for events sent into a page; running the script is
 * left to the caller.
 */
#include "ads/render/actions/GADEventScript.h"

#include <sys/utsname.h>

#include "ads/core/settings/GADSettingsDefaultValues.h"
#include "ads/core/util/GADJSON.h"

namespace {

// The hardware machine identifier, as the device signals report it.
std::string deviceSubmodel() {
    struct utsname names {};
    // If the call fails, the device is reported as an empty string.
    if (uname(&names) != 0) return {};
    return names.machine;
}

}  // namespace

std::string GADJSReceiveMessageScript(const std::string& name, const std::optional<platform::Value::Dictionary>& parameters) {
    // Absent parameters differ from empty ones: an empty dictionary still passes {} as the second
    // argument.
    if (!parameters) return std::string(kGADReceiveMessageFunction) + "('" + name + "');";
    std::string json = GADJSONStringFromObject(platform::Value(*parameters)).value_or("");
    return std::string(kGADReceiveMessageFunction) + "('" + name + "', " + json + ");";
}

platform::Value::Dictionary GADSDKEventParameters(const std::optional<platform::Value::Dictionary>& parameters) {
    platform::Value::Dictionary merged{{"version", platform::Value(kGADSDKRequestIdentifier)},
                                       {"device", platform::Value(deviceSubmodel())}};
    if (parameters) {
        // The caller's entries are written last, so a given "version" or "device" replaces the
        // default.
        for (const auto& [key, value] : *parameters) merged[key] = value;
    }
    return merged;
}
