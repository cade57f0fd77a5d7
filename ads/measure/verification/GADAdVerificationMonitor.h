#pragma once
// Measures one web ad: the session begins when the ad is attached to its format (or at the
// impression, whichever comes first, once), the creative hears "onSdkLoaded" and
// "onSdkImpression" at the impression, an MRAID expand moves measurement to the expanded view,
// and the session ends with the monitor. Main thread only.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/measure/verification/GADAdVerificationReporter.h"

class GADWebAdView;

class GADAdVerificationMonitor {
public:
    static std::shared_ptr<GADAdVerificationMonitor> make(const std::shared_ptr<platform::Object>& ad,
                                                          const std::shared_ptr<GADWebAdView>& adView,
                                                          GADAdVerificationReporterParameters parameters);
    ~GADAdVerificationMonitor();

    void beginAdSession();
    void adDidMakeImpression();
    void trackExpandView(const GADNotification& notification);

    const std::shared_ptr<GADAdVerificationReporter>& reporter() const { return reporter_; }

private:
    GADAdVerificationMonitor() = default;

    GADObserverCollection observers_;
    std::weak_ptr<GADWebAdView> adView_;
    std::shared_ptr<GADAdVerificationReporter> reporter_;
    std::atomic<bool> sessionBegun_{false};
};
