/*
 * Builds two sources whose blocks run on the main queue and answer small dictionaries read at that
 * moment. Settings are looked up inside the battery block, so a change takes effect from the next
 * signal.
 */
#include "ads/request/signals/GADDeviceStateSignalSources.h"

#include <atomic>

#include "ads/core/settings/GADSettings.h"
#include "ads/request/signals/GADBlockSignalSource.h"
#include "ads/request/signals/GADStaticSignal.h"
#include "platform/core/DispatchQueue.h"
#include "platform/system/DeviceSignals.h"

using platform::Value;

namespace {

// Atomic because the query function may read it off the main queue. Nothing here sets it back to
// false.
std::atomic<bool> batteryMonitoring{false};

}  // namespace

std::shared_ptr<GADSignalSource> GADInterfaceStyleSignalSource() {
    return GADBlockSignalSource::make(platform::DispatchQueue::main(), [] {
        return GADStaticSignal::make(
            {{"interface_style", Value(static_cast<int64_t>(platform::DeviceSignals::interfaceStyle()))}});
    });
}

std::shared_ptr<GADSignalSource> GADBatterySignalSource() {
    return GADBlockSignalSource::make(platform::DispatchQueue::main(), [] {
        const auto& settings = GADSettings::sharedInstance();
        // Runs before the battery is read, so the signal that switches monitoring on can already
        // carry a real reading.
        if (!batteryMonitoring.load() && settings->boolForKey("enable_bty_mon")) batteryMonitoring.store(true);
        Value::Dictionary entries;
        if (settings->boolForKey("enable_bty_stats")) {
            // As on the phone, an unmonitored battery reads as unknown.
            const platform::Battery battery =
                batteryMonitoring.load() ? platform::DeviceSignals::battery() : platform::Battery{};
            entries["blev"] = Value(battery.level);
            entries["bstate"] = Value(static_cast<int64_t>(battery.state));
        }
        // With statistics off the signal is still made, with no entries.
        return GADStaticSignal::make(std::move(entries));
    });
}

bool GADBatteryMonitoringEnabled() { return batteryMonitoring.load(); }
