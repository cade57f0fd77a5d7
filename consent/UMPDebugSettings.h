#pragma once
// Debug settings of a consent request: the test devices for which debug mode is on, and the
// geography that debug mode pretends the device is in. A copy is independent of the original.
// Not synchronised: configure it on one thread, then hand it to the request parameters.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using UMPDebugGeography = int64_t;
inline constexpr UMPDebugGeography UMPDebugGeographyDisabled = 0;
inline constexpr UMPDebugGeography UMPDebugGeographyEEA = 1;
inline constexpr UMPDebugGeography UMPDebugGeographyNotEEA = 2;
inline constexpr UMPDebugGeography UMPDebugGeographyRegulatedUSState = 3;
inline constexpr UMPDebugGeography UMPDebugGeographyOther = 4;

class UMPDebugSettings {
public:
    static std::shared_ptr<UMPDebugSettings> make() { return std::make_shared<UMPDebugSettings>(); }
    std::shared_ptr<UMPDebugSettings> copy() const { return std::make_shared<UMPDebugSettings>(*this); }

    const std::vector<std::string>& testDeviceIdentifiers() const { return testDeviceIdentifiers_; }
    void setTestDeviceIdentifiers(std::vector<std::string> identifiers) { testDeviceIdentifiers_ = std::move(identifiers); }
    UMPDebugGeography geography() const { return geography_; }
    void setGeography(UMPDebugGeography geography) { geography_ = geography; }

private:
    std::vector<std::string> testDeviceIdentifiers_;
    UMPDebugGeography geography_ = UMPDebugGeographyDisabled;
};
