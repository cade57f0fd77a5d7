/*
 * Assembles the table of global signal sources, pairing each key with a shared object, a source
 * from a factory function or a block source made here. Objects that can write entries but are not
 * signals themselves are wrapped by a small adapter template. Orientation is collected on the main
 * queue, the two network sources on the default global queue.
 */
#include "ads/request/signals/GADDefaultSignalSources.h"

#include "ads/core/network/GADNetwork.h"
#include "ads/core/network/GADNetworkPath.h"
#include "ads/core/prefs/GADUserPreferences.h"
#include "ads/request/signals/GADAdapterVersionSignalSource.h"
#include "ads/request/signals/GADBlockSignalSource.h"
#include "ads/request/signals/GADDevice.h"
#include "ads/request/signals/GADDeviceAudioSignals.h"
#include "ads/request/signals/GADDeviceStateSignalSources.h"
#include "ads/request/signals/GADDeviceOrientationSignals.h"
#include "ads/request/signals/GADForwardedSignalSource.h"
#include "ads/request/signals/GADRegistrySignalSources.h"
#include "platform/core/DispatchQueue.h"

namespace {

// A signal over an object that writes its own entries but is not itself a signal.
template <typename T>
class GADEntriesSignal : public GADSignal {
public:
    // Shares ownership, so the object outlives the signal even if its creator lets go of it. The
    // pointer must not be null; entriesSignal sees to that.
    explicit GADEntriesSignal(std::shared_ptr<const T> object) : object_(std::move(object)) {}
    void addSignalEntriesToMutableDictionary(platform::Value::Dictionary& dictionary) const override {
        // Forwarded at the time of writing, so a shared object such as GADNetwork gives its state
        // of that moment, not of the signal's creation.
        object_->addSignalEntriesToMutableDictionary(dictionary);
    }

private:
    std::shared_ptr<const T> object_;
};

// Turns a null object into a null signal. T is deduced only from a pointer to const; for a
// shared_ptr<GADNetwork> the caller must name T, because deduction does not consider the
// conversion.
template <typename T>
std::shared_ptr<const GADSignal> entriesSignal(std::shared_ptr<const T> object) {
    if (!object) return nullptr;
    return std::make_shared<GADEntriesSignal<T>>(std::move(object));
}

}  // namespace

// Each call returns a new map with new block sources, while the shared instances in it are the
// same objects every time. Keys must be unique: a std::map built from a list keeps just one entry
// for a repeated key.
std::map<std::string, std::shared_ptr<GADSignalSource>> GADDefaultSignalSources() {
    const auto& global = platform::DispatchQueue::global(platform::QoS::Default);
    const auto& main = platform::DispatchQueue::main();
    return {
        {"d", GADDevice::sharedInstance()},
        {"da", GADDeviceAudioSignals::signalSource()},
        {"do", GADBlockSignalSource::make(
                   main, [] { return entriesSignal(std::make_shared<const GADDeviceOrientationSignals>()); })},
        {"fwd", GADForwardedSignalSource::sharedInstance()},
        {"n", GADBlockSignalSource::make(
                  global, [] { return entriesSignal<GADNetwork>(GADNetwork::sharedInstance()); })},
        {"np", GADBlockSignalSource::make(
                   global, [] { return entriesSignal<GADNetworkPath>(GADNetworkPath::sharedInstance()); })},
        {"adp", GADAdapterVersionSignalSource::sharedInstance()},
        {"interface_style", GADInterfaceStyleSignalSource()},
        {"bat", GADBatterySignalSource()},
        {"analytics", GADAnalyticsSignalSource()},
        {"multi_scene", GADMultipleScenesSignalSource()},
        {"c_form", GADConsentFormActionSignalSource()},
        {"loop", GADPersistentStateSignalSource()},
        {"up", GADUserPreferences::sharedInstance()},
    };
}
