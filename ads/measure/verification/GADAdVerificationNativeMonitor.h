#pragma once
// Measures one native ad through its measurement web view: the session begins at attachment
// (unless the attachment asks to skip it), at the start-measurement notice, when the application
// registers the ad's view, or at the impression; the native ad names the view to measure. A session
// whose impression the SDK owns reports its loaded event when it begins and the impression when
// the SDK counts it. The measurement page hears "onSdkLoaded", "onSdkImpression" and, for video
// ads, clicks.
// Main thread only.
//
// The native ad object passes its own media type in: the monitor reads nothing else of it.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/measure/verification/GADAdVerificationReporter.h"

class GADWebViewController;

struct GADAdVerificationNativeParameters {
    std::optional<std::string> partnerName;
    std::optional<std::string> contentURL;
    int64_t impressionType = 0;
    std::string adType = "native";
    bool useJavaScriptSessionService = false;
    // The native ad's own media type (1: video).
    int64_t nativeMediaType = 0;
};

class GADAdVerificationNativeMonitor {
public:
    static std::shared_ptr<GADAdVerificationNativeMonitor> make(const std::shared_ptr<platform::Object>& ad,
                                                                std::shared_ptr<GADWebViewController> webViewController,
                                                                GADAdVerificationNativeParameters parameters);
    ~GADAdVerificationNativeMonitor();

    void beginAdSession();
    void adDidMakeImpression();
    void adDidRecordClick();
    void setMonitoredView(const GADNotification& notification);
    void trackExpandView(const GADNotification& notification);

    const std::shared_ptr<GADAdVerificationReporter>& reporter() const { return reporter_; }

private:
    GADAdVerificationNativeMonitor() = default;
    void sendEvent(const std::string& name);

    GADObserverCollection observers_;
    std::shared_ptr<GADWebViewController> webViewController_;
    std::shared_ptr<GADAdVerificationReporter> reporter_;
    std::atomic<bool> sessionBegun_{false};
};
