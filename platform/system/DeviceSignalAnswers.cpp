/*
 * Translates property values read over D-Bus into the phone's terms for battery, mobile radio and
 * light or dark appearance. The functions depend only on their arguments and constant tables, so
 * they can be run without a bus. Missing or unusable input has a fixed outcome for each: a default
 * Battery, a modem left out of the map, or the light style.
 */
#include "platform/system/DeviceSignalAnswers.h"

#include <array>
#include <cmath>
#include <utility>

namespace platform {
namespace {

// T must be exactly the alternative the variant holds, as numbers are not converted: a property
// stored as int64 is not found when asked for as uint64. An absent key and a wrong type give the
// same nullopt.
template <typename T>
std::optional<T> get(const DBusProperties& properties, const std::string& key) {
    auto it = properties.find(key);
    if (it == properties.end()) return std::nullopt;
    if (const T* value = std::get_if<T>(&it->second)) return *value;
    return std::nullopt;
}

// UPower's device type of a battery, and its states.
constexpr std::uint64_t kTypeBattery = 2;

BatteryState stateFromUPower(std::uint64_t state) {
    switch (state) {
        case 1: return BatteryState::Charging;   // charging
        case 2: return BatteryState::Unplugged;  // discharging
        case 3: return BatteryState::Unplugged;  // empty
        case 4: return BatteryState::Full;       // fully charged
        case 5: return BatteryState::Charging;   // pending charge: plugged in, not charging yet
        case 6: return BatteryState::Unplugged;  // pending discharge
        default: return BatteryState::Unknown;
    }
}

}  // namespace

Battery batteryFromUPower(const DBusProperties& displayDevice) {
    // UPower sends Type and State as 32-bit unsigned numbers, which toValue has widened to uint64.
    auto type = get<std::uint64_t>(displayDevice, "Type");
    auto present = get<bool>(displayDevice, "IsPresent");
    auto percentage = get<double>(displayDevice, "Percentage");
    auto state = get<std::uint64_t>(displayDevice, "State");
    // An empty optional is unequal to every plain value, so a missing Type or IsPresent is
    // rejected by the same comparisons as a wrong one.
    if (type != kTypeBattery || present != true || !percentage || !state) return {};
    // NaN would pass both range comparisons, which is why isfinite is asked first. The ends 0 and
    // 100 are accepted.
    if (!std::isfinite(*percentage) || *percentage < 0 || *percentage > 100) return {};
    BatteryState phoneState = stateFromUPower(*state);
    if (phoneState == BatteryState::Unknown) return {};
    // Scales percent to a fraction: 55 becomes 0.55.
    return Battery{static_cast<float>(*percentage / 100), phoneState};
}

std::optional<std::string> radioAccessTechnologyFromModemManager(std::uint64_t accessTechnologies) {
    // ModemManager's bits, most advanced first.
    static const std::array<std::pair<std::uint64_t, const char*>, 17> kTechnologies = {{
        {1u << 15, "CTRadioAccessTechnologyNR"},             // 5G NR
        {1u << 14, "CTRadioAccessTechnologyLTE"},            // LTE
        {1u << 16, "CTRadioAccessTechnologyLTE"},            // LTE Cat-M
        {1u << 17, "CTRadioAccessTechnologyLTE"},            // LTE NB-IoT
        {1u << 9, "CTRadioAccessTechnologyHSDPA"},           // HSPA+
        {1u << 8, "CTRadioAccessTechnologyHSDPA"},           // HSPA
        {1u << 7, "CTRadioAccessTechnologyHSUPA"},           // HSUPA
        {1u << 6, "CTRadioAccessTechnologyHSDPA"},           // HSDPA
        {1u << 5, "CTRadioAccessTechnologyWCDMA"},           // UMTS
        {1u << 13, "CTRadioAccessTechnologyCDMAEVDORevB"},   // EV-DO rev B
        {1u << 12, "CTRadioAccessTechnologyCDMAEVDORevA"},   // EV-DO rev A
        {1u << 11, "CTRadioAccessTechnologyCDMAEVDORev0"},   // EV-DO rev 0
        {1u << 10, "CTRadioAccessTechnologyCDMA1x"},         // 1xRTT
        {1u << 4, "CTRadioAccessTechnologyEdge"},            // EDGE
        {1u << 3, "CTRadioAccessTechnologyGPRS"},            // GPRS
        {1u << 2, "CTRadioAccessTechnologyGPRS"},            // GSM compact
        {1u << 1, "CTRadioAccessTechnologyGPRS"},            // GSM
    }};
    // Several bits may be set at once, and the table's order decides, not the size of the bit.
    // 49152 has bits 14 and 15 set and gives NR; 96 has bits 5 and 6 set and gives HSDPA, which is
    // listed before WCDMA.
    for (const auto& [bit, name] : kTechnologies) {
        if (accessTechnologies & bit) return name;
    }
    // Reached for zero and for masks with only unlisted bits, such as 1.
    return std::nullopt;
}

std::map<std::string, std::string> radioAccessTechnologiesFromModems(const std::map<std::string, DBusProperties>& modems) {
    std::map<std::string, std::string> technologies;
    for (const auto& [path, properties] : modems) {
        auto bits = get<std::uint64_t>(properties, "AccessTechnologies");
        if (!bits) continue;
        // A modem without a recognised technology gets no entry, so a reader of the map never
        // meets an empty name for it.
        if (auto technology = radioAccessTechnologyFromModemManager(*bits)) technologies[path] = *technology;
    }
    return technologies;
}

InterfaceStyle interfaceStyleFromColorScheme(const std::optional<DBusValue>& colorScheme) {
    if (!colorScheme) return InterfaceStyle::Light;
    const auto* value = std::get_if<std::uint64_t>(&*colorScheme);
    // In the portal's color-scheme setting 1 means that dark is preferred; 0, 2 and values of
    // another type all come out as light.
    return value != nullptr && *value == 1 ? InterfaceStyle::Dark : InterfaceStyle::Light;
}

}  // namespace platform
