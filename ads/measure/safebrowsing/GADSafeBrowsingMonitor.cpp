/*
 * Feeds notifications about one ad into a GADSafeBrowsingReport and posts the result when the
 * monitor is destroyed. make reads the configuration, seeds the report with the ad request and
 * registers four observers; each callback passes through isMonitored before it touches the report.
 * The destructor picks the switch that applies and sendReport does the rest without the monitor,
 * since the dictionary is completed after the destructor may have returned. Dropping the last
 * reference to the monitor is therefore what triggers the report.
 */
#include "ads/measure/safebrowsing/GADSafeBrowsingMonitor.h"

#include "ads/core/events/GADEventContext.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/net/GADURLSession.h"
#include "ads/core/net/GADURLSessionTransaction.h"
#include "ads/core/util/GADJSON.h"
#include "ads/measure/safebrowsing/GADSafeBrowsingReport.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/request/render/GADServerResponse.h"
#include "ads/request/render/GADServerTransaction.h"

namespace {

// A missing key counts as false, so a configuration that names neither reporting switch sends
// nothing.
bool boolValue(const platform::Value::Dictionary& configuration, const char* key) {
    auto found = configuration.find(key);
    return found != configuration.end() && found->second.boolValue();
}

std::optional<platform::URL> urlInUserInfo(const GADNotification& notification, const char* key) {
    auto found = notification.userInfo.find(key);
    if (found == notification.userInfo.end() || !found->second.isString()) return std::nullopt;
    return platform::URL::fromString(*found->second.asString());
}

}  // namespace

std::shared_ptr<GADSafeBrowsingMonitor> GADSafeBrowsingMonitor::make(const GADServerTransaction& adRequestTransaction,
                                                                     std::optional<platform::URL> baseURL,
                                                                     std::shared_ptr<GADEventContext> monitoredContext,
                                                                     const platform::Value::Dictionary& configuration) {
    auto reportURLValue = configuration.find("report_url");
    std::optional<platform::URL> reportURL;
    if (reportURLValue != configuration.end() && reportURLValue->second.isString()) {
        reportURL = GADURLWithString(*reportURLValue->second.asString());
    }
    // Leaving here, before the monitor exists, is what lets sendReport dereference reportURL_
    // without a check.
    if (!reportURL) return nullptr;

    std::shared_ptr<GADSafeBrowsingMonitor> monitor(new GADSafeBrowsingMonitor());
    monitor->context_ = std::move(monitoredContext);
    monitor->reportURL_ = std::move(reportURL);
    monitor->shouldReportMaliciousAds_ = boolValue(configuration, "malicious_reporting_enabled");
    monitor->shouldReportBenignAds_ = boolValue(configuration, "non_malicious_reporting_enabled");

    const std::shared_ptr<GADRenderingRequest>& request = adRequestTransaction.renderingRequest();
    const std::shared_ptr<const GADServerResponse>& response = adRequestTransaction.serverResponse();
    std::shared_ptr<GADURLSessionTransaction> root = GADURLSessionTransaction::makeFinished(
        request ? request->URLRequest().value_or(platform::URLRequest()) : platform::URLRequest(),
        request ? request->context() : nullptr, response ? response->rawResponse() : nullptr,
        response ? std::optional<std::vector<uint8_t>>(response->rawResponseData()) : std::nullopt, std::nullopt);
    monitor->report_ = GADSafeBrowsingReport::make(std::move(root), configuration);
    // Set after make has queued the root: the root's own parent lookup then runs with no main
    // document URL. In the reverse order a root referred by that URL would be given index 0,
    // itself, as parent.
    monitor->report_->setMainDocumentURL(std::move(baseURL));

    // The callbacks hold the monitor weakly. A strong reference would be kept by the monitor's own
    // observers_, so the destructor, and with it the report, would never run.
    std::weak_ptr<GADSafeBrowsingMonitor> weak = monitor;
    // Notifications are taken from all posters and filtered in isMonitored, because descendant
    // contexts of the ad can appear after registration.
    const auto& any = GADObserverCollection::allObjects();
    monitor->observers_.addObserverForName(kGADURLTransactionRequestWillNotification, any, nullptr,
                                           [weak](const GADNotification& notification) {
                                               auto self = weak.lock();
                                               if (!self || !self->isMonitored(notification)) return;
                                               auto transaction =
                                                   std::dynamic_pointer_cast<GADURLSessionTransaction>(notification.object);
                                               if (!transaction) {
                                                   GADLogger::sharedInstance().logFeature(
                                                       "", "error", "%@ notifications must be posted by a %@",
                                                       notification.name, "GADURLSessionTransaction");
                                                   return;
                                               }
                                               self->report_->addTransaction(transaction);
                                           });
    // A redirect response links the request that follows it to the resource that redirected.
    monitor->observers_.addObserverForName(kGADURLTransactionResponseHeaderDidNotification, any, nullptr,
                                           [weak](const GADNotification& notification) {
                                               auto self = weak.lock();
                                               if (!self || !self->isMonitored(notification)) return;
                                               if (auto transaction = std::dynamic_pointer_cast<GADURLSessionTransaction>(
                                                       notification.object)) {
                                                   self->report_->addResponseOfTransaction(transaction);
                                               }
                                           });
    monitor->observers_.addObserverForName(kGADClickNotification, any, nullptr, [weak](const GADNotification& notification) {
        auto self = weak.lock();
        if (!self || !self->isMonitored(notification)) return;
        if (std::optional<platform::URL> url = urlInUserInfo(notification, "url")) self->report_->addClickThrough(*url);
    });
    monitor->observers_.addObserverForName(kGADAutoClickNotification, any, nullptr, [weak](const GADNotification& notification) {
        auto self = weak.lock();
        if (!self || !self->isMonitored(notification)) return;
        std::optional<platform::URL> url = urlInUserInfo(notification, "url");
        if (!url) return;
        platform::URLRequest request(*url);
        // The source page travels as the main document URL. An attempt carries no Referer header,
        // so the report uses this URL to find the resource that made it.
        request.setMainDocumentURL(urlInUserInfo(notification, "src_url"));
        self->report_->addAutoClickAttempt(std::move(request));
    });
    return monitor;
}

// malicious() waits for the report's queue, so an auto-click queued just before destruction still
// counts. Exactly one switch is consulted: a malicious ad with only the benign switch on is not
// reported.
GADSafeBrowsingMonitor::~GADSafeBrowsingMonitor() {
    if (!report_) return;
    bool send = report_->malicious() ? shouldReportMaliciousAds_ : shouldReportBenignAds_;
    if (send) sendReport();
}

// Walks from the poster's context up through its parents and compares by identity, so the ad's own
// context and those below it match, while siblings and ancestors do not. A notification without an
// object, or whose object has no event context, is not monitored.
bool GADSafeBrowsingMonitor::isMonitored(const GADNotification& notification) const {
    auto* source = dynamic_cast<const GADEventContextSource*>(notification.object.get());
    if (!source) return false;
    for (std::shared_ptr<GADEventContext> context = source->context(); context; context = context->parent()) {
        if (context == context_) return true;
    }
    return false;
}

void GADSafeBrowsingMonitor::sendReport() {
    // Copies of the context and URL go into the callback instead of this, because the monitor is
    // being destroyed while the report is still being assembled.
    std::shared_ptr<GADEventContext> context = context_;
    platform::URL reportURL = *reportURL_;
    report_->createDictionaryWithCompletionHandler([context, reportURL](platform::Value::Dictionary dictionary) {
        platform::Value value(dictionary);
        platform::Error error;
        // A dictionary that cannot be turned into JSON is logged and the report is dropped.
        std::optional<std::string> json = GADJSONStringFromObject(value, &error);
        if (!json) {
            GADLogger::sharedInstance().logFeature("", "error", "Unable to build JSON for ad resource dictionary %@. %@",
                                                   value, error.localizedDescription());
            return;
        }
        platform::URLRequest request(reportURL);
        request.setHTTPMethod("POST");
        request.setValueForHTTPHeaderField("application/json", "Content-Type");
        request.setHTTPBody(*json);
        // The outcome of the post is ignored, so a failed one is not retried here.
        GADURLSession::make()->sendRequest(std::move(request), context, GADURLTransactionNotificationPolicyLoggableBody,
                                           [](auto&&...) {});
    });
}
