#pragma once
// Builds the safe-browsing report of one banner or interstitial web ad and, when the ad goes
// away, posts it as JSON to the ad response's "report_url", under the server's switches: a
// malicious ad (one that tried to open something without a touch) is reported only with
// "malicious_reporting_enabled", any other only with "non_malicious_reporting_enabled".
//
// It observes, from any poster whose event context is the ad's or a descendant of it, the URL
// transactions made for the ad (and their redirect responses, which link a redirect's request to
// the resource that redirected), its click-throughs and its blocked auto-clicks, on the posting
// thread; the work itself is queued on the report's own queue.

#include <memory>
#include <optional>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"

class GADEventContext;
class GADSafeBrowsingReport;
class GADServerTransaction;

class GADSafeBrowsingMonitor {
public:
    // Null when "report_url" of the ad's "safe_browsing" `configuration` does not make a URL. The
    // root of the report is the ad request and the server's answer to it.
    static std::shared_ptr<GADSafeBrowsingMonitor> make(const GADServerTransaction& adRequestTransaction,
                                                        std::optional<platform::URL> baseURL,
                                                        std::shared_ptr<GADEventContext> monitoredContext,
                                                        const platform::Value::Dictionary& configuration);
    ~GADSafeBrowsingMonitor();

    const std::shared_ptr<GADSafeBrowsingReport>& report() const { return report_; }

private:
    GADSafeBrowsingMonitor() = default;
    bool isMonitored(const GADNotification& notification) const;
    void sendReport();

    GADObserverCollection observers_;
    std::shared_ptr<GADEventContext> context_;
    std::optional<platform::URL> reportURL_;
    bool shouldReportMaliciousAds_ = false;
    bool shouldReportBenignAds_ = false;
    std::shared_ptr<GADSafeBrowsingReport> report_;
};
