#pragma once
// The device as the scripts see it: hardware model, system name and version, and the broad
// category of the device.

#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class GADOMIDDevice {
public:
    // {"deviceType": the kernel's machine name, "os", "osVersion"}; made once, on first use;
    // "n/a" for any value that cannot be had.
    static const platform::Value& deviceDictionary();
    static std::string deviceType();
    static std::string deviceOs();
    static std::string deviceOsVersion();
    static platform::Value toJSON() { return deviceDictionary(); }
};

class GADOMIDDeviceCategory {
public:
    // "mobile", "desktop", "ctv" or "other" for this device.
    static std::string deviceCategory();
    // The same decision for a given system; a build for desktops counts as "desktop".
    static std::string categoryForSystem(std::string_view systemName, bool atLeastSystem13, bool isMacCatalystApp);
};
