#pragma once
// Tells the analytics framework when an ad unit is exposed. Banners and native ads follow the
// ad's visibility notice; full-screen formats open the exposure at intermission begin and close
// it at intermission end. At most one exposure is open at a time; an open one is closed when the
// monitor goes (on the main thread).

#include <memory>
#include <mutex>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Value.h"

class GADMonitorOwner;

enum class GADExposureSource { VisibilityNotification, Intermission };

class GADAdExposureMonitor {
public:
    // Attached to the ad only when the configuration's "initial_ad_unit_id" is a non-empty string.
    static void addMonitorToAd(const std::shared_ptr<platform::Object>& ad, GADMonitorOwner& owner,
                               const platform::Value::Dictionary& adConfiguration, GADExposureSource source);
    static std::shared_ptr<GADAdExposureMonitor> make(const std::shared_ptr<platform::Object>& ad, std::string adUnitID,
                                                      GADExposureSource source);
    ~GADAdExposureMonitor();

    void startExposure();
    void endExposure();
    bool exposing() const;

private:
    explicit GADAdExposureMonitor(std::string adUnitID) : adUnitID_(std::move(adUnitID)) {}

    GADObserverCollection observers_;
    mutable std::mutex lock_;
    bool exposing_ = false;
    const std::string adUnitID_;
};
