/*
 * Turns visibility or intermission notices about one ad into paired begin and end calls to
 * GADAnalytics for its ad unit. addMonitorToAd checks the configuration and hands the owner a
 * monitor from make, which picks the notices by source; their blocks call startExposure and
 * endExposure. exposing_ is the state that pairs the calls, and it is read and written under
 * lock_. The destructor closes an exposure that is still open.
 */
#include "ads/measure/visibility/GADAdExposureMonitor.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/measure/analytics/GADAnalytics.h"
#include "ads/measure/visibility/GADAdVisibilityMonitor.h"
#include "ads/request/load/GADAdContent.h"

void GADAdExposureMonitor::addMonitorToAd(const std::shared_ptr<platform::Object>& ad, GADMonitorOwner& owner,
                                          const platform::Value::Dictionary& adConfiguration,
                                          GADExposureSource source) {
    auto found = adConfiguration.find("initial_ad_unit_id");
    if (found == adConfiguration.end() || !found->second.isString() || found->second.asString()->empty()) return;
    owner.addMonitor(make(ad, *found->second.asString(), source));
}

std::shared_ptr<GADAdExposureMonitor> GADAdExposureMonitor::make(const std::shared_ptr<platform::Object>& ad,
                                                                  std::string adUnitID, GADExposureSource source) {
    std::shared_ptr<GADAdExposureMonitor> monitor(new GADAdExposureMonitor(std::move(adUnitID)));
    // The blocks hold the monitor weakly, since a strong pointer would keep it alive through its
    // own observers and the destructor would not run. Whoever receives the returned pointer must
    // keep it, or observation ends with it.
    std::weak_ptr<GADAdExposureMonitor> weakMonitor = monitor;
    if (source == GADExposureSource::VisibilityNotification) {
        monitor->observers_.addObserverForName(
            kGADAdVisibilityChangedNotification, ad, nullptr, [weakMonitor](const GADNotification& notification) {
                auto strong = weakMonitor.lock();
                if (!strong) return;
                // A notice without "visible" counts as hidden and ends the exposure.
                auto visible = notification.userInfo.find("visible");
                if (visible != notification.userInfo.end() && visible->second.boolValue()) {
                    strong->startExposure();
                } else {
                    strong->endExposure();
                }
            });
    } else {
        monitor->observers_.addObserverForName(kGADIntermissionBeginWillNotification, ad, nullptr,
                                               [weakMonitor](const GADNotification&) {
                                                   if (auto strong = weakMonitor.lock()) strong->startExposure();
                                               });
        monitor->observers_.addObserverForName(kGADIntermissionEndDidNotification, ad, nullptr,
                                               [weakMonitor](const GADNotification&) {
                                                   if (auto strong = weakMonitor.lock()) strong->endExposure();
                                               });
    }
    return monitor;
}

GADAdExposureMonitor::~GADAdExposureMonitor() {
    std::lock_guard guard(lock_);
    if (!exposing_) return;
    // The block copies the ad unit ID because the monitor may be gone by the time a deferred call
    // runs.
    GADRunOnMainThread([adUnitID = adUnitID_] {
        if (auto analytics = GADAnalytics::sharedInstance()) analytics->endAdUnitExposure(adUnitID);
    });
}

void GADAdExposureMonitor::startExposure() {
    auto analytics = GADAnalytics::sharedInstance();
    std::lock_guard guard(lock_);
    // Without an analytics instance exposing_ stays false, so a later notice tries again. Two
    // starts followed by one end give one begin and one end.
    if (!analytics || exposing_) return;
    analytics->beginAdUnitExposure(adUnitID_);
    exposing_ = true;
}

void GADAdExposureMonitor::endExposure() {
    std::lock_guard guard(lock_);
    if (!exposing_) return;
    // The flag is cleared even when the analytics instance is gone, so that a later start can open
    // a new exposure.
    if (auto analytics = GADAnalytics::sharedInstance()) analytics->endAdUnitExposure(adUnitID_);
    exposing_ = false;
}

bool GADAdExposureMonitor::exposing() const {
    std::lock_guard guard(lock_);
    return exposing_;
}
