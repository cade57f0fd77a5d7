#pragma once
// Decides when one ad's Active View unit is reported: after the impression, on every sampler
// tick ("visibility_monitor_sampling_interval", main queue) while the ad view is in a window, on
// each viewability change and when the creative asks to be tracked. With
// "active_view_update_with_no_changes" off, ticks report only when the output volume changed.
// An interstitial's unit ends when its intermission ends; any unit ends when the monitor goes.
// Blocks hold the monitor weakly.

#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Value.h"

class GADActiveViewReporter;
class GADJavascriptEvaluating;
class GADScheduler;
namespace platform {
class UIView;
}

inline constexpr const char* kGADTrackActiveViewUnitAction = "com.zivire.ad.action.received.trackActiveViewUnit";
inline constexpr const char* kGADUntrackActiveViewUnitAction = "com.zivire.ad.action.received.untrackActiveViewUnit";

class GADActiveViewMonitor : public std::enable_shared_from_this<GADActiveViewMonitor> {
public:
    // `messageSource` and `adView` may be null (native ads): no creative updates then.
    // `reportingJSContext` is the creative's page (the web ad view).
    static std::shared_ptr<GADActiveViewMonitor> make(const std::shared_ptr<platform::Object>& ad,
                                                      const std::shared_ptr<platform::Object>& viewMessageSource,
                                                      const std::shared_ptr<platform::Object>& messageSource,
                                                      const std::shared_ptr<GADJavascriptEvaluating>& reportingJSContext,
                                                      const std::shared_ptr<platform::UIView>& adView,
                                                      std::string adFormat, bool analyticsLoggingEnabled,
                                                      std::optional<platform::Value::Dictionary> activeViewConfiguration);
    ~GADActiveViewMonitor();

    const std::shared_ptr<GADActiveViewReporter>& reporter() const { return reporter_; }
    bool isSampling() const;

private:
    GADActiveViewMonitor() = default;
    void observe(const std::shared_ptr<platform::Object>& ad, const std::shared_ptr<platform::Object>& viewMessageSource,
                 const std::shared_ptr<platform::Object>& messageSource);
    void startSampler();
    void stopSampler();
    void tick();

    GADObserverCollection observers_;
    std::shared_ptr<GADScheduler> sampler_;  // main thread
    std::shared_ptr<GADActiveViewReporter> reporter_;
    float lastOutputVolume_ = -1.0f;
    bool updateWithNoChanges_ = true;
    std::string adFormat_;
    std::weak_ptr<platform::UIView> adView_;
};
