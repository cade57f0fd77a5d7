/*
 * Gathers the device's description once and derives its category from the system name. The three
 * text getters read from the shared dictionary, while the category is worked out on each call.
 */
#include "ads/measure/omid/GADOMIDDevice.h"

#include <sys/utsname.h>

#include "platform/ui/kit/UIDevice.h"
#include "platform/util/TextEncoding.h"

namespace {

constexpr const char* kUnavailable = "n/a";

std::string machineName() {
    utsname name{};
    // A failed call or a name that is not valid UTF-8 gives the placeholder, since the result is
    // meant for text values.
    if (::uname(&name) != 0) return kUnavailable;
    std::string machine(name.machine);
    if (!platform::isValidUTF8(machine)) return kUnavailable;
    return machine;
}

std::string orUnavailable(const std::string& text) { return text.empty() ? kUnavailable : text; }

}  // namespace

const platform::Value& GADOMIDDevice::deviceDictionary() {
    // A function-local static is initialised once even with several threads calling, and the
    // returned reference stays valid afterwards.
    static const platform::Value dictionary = [] {
        const platform::UIDevice& device = platform::UIDevice::currentDevice();
        return platform::Value::dictionary({{"deviceType", machineName()},
                                            {"os", orUnavailable(device.systemName())},
                                            {"osVersion", orUnavailable(device.systemVersion())}});
    }();
    return dictionary;
}

// The getters use the result of find without a check, so their keys must match those in
// deviceDictionary exactly.
std::string GADOMIDDevice::deviceType() { return deviceDictionary().find("deviceType")->stringValue(); }
std::string GADOMIDDevice::deviceOs() { return deviceDictionary().find("os")->stringValue(); }
std::string GADOMIDDevice::deviceOsVersion() { return deviceDictionary().find("osVersion")->stringValue(); }

std::string GADOMIDDeviceCategory::deviceCategory() {
    const platform::UIDevice& device = platform::UIDevice::currentDevice();
    // This build never runs as a desktop build of a phone application.
    return categoryForSystem(device.systemName(), device.systemVersionAtLeast("13.0"), false);
}

std::string GADOMIDDeviceCategory::categoryForSystem(std::string_view systemName, bool atLeastSystem13,
                                                     bool isMacCatalystApp) {
    // Names are compared exactly, including case, so "ios" falls through to "other".
    if (systemName == "tvOS") return "ctv";
    if (systemName == "macOS") return "desktop";
    if (systemName == "watchOS") return "other";
    // Both flags are needed for "desktop": iOS with a desktop build but a system below 13 is still
    // "mobile".
    if (systemName == "iOS" || systemName == "iPadOS" || systemName == "iPhoneOS")
        return atLeastSystem13 && isMacCatalystApp ? "desktop" : "mobile";
    return "other";
}
