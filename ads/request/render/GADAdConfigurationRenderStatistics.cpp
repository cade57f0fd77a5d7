/*
 * Measures one ad configuration's render and turns the outcome into a short text that travels in
 * conversion URLs. startTiming stores a boot-clock reading that endTimingWithExitStatus measures
 * from, so it has to run first. Status, latency, error and text are shared between threads and
 * guarded by lock_. The ping methods copy the latency under lock_, release it, and pass a list of
 * statistics to GADConversionURLsWithFillStatistics, which reads each one's text through that
 * object's own lock.
 */
#include "ads/request/render/GADAdConfigurationRenderStatistics.h"

#include <algorithm>
#include <cmath>

#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADPinger.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADStringHelpers.h"
#include "ads/measure/lifecycle/GADSessionURLStrings.h"
#include "ads/request/render/GADAdNetworkResponseInfo.h"
#include "ads/request/render/GADConfigurationValues.h"
#include "ads/request/signals/GADAdapterVersionInfo.h"
#include "platform/core/DispatchQueue.h"

namespace {

// The setting is read once here, so changing it later does not add or remove the instance fields
// of an entry already made.
std::shared_ptr<GADAdNetworkResponseInfo> networkEntryFor(const platform::Value::Dictionary& configuration) {
    const bool instances = GADSettings::sharedInstance()->boolForKey("should_contain_ad_source_instance_name_and_id");
    return std::make_shared<GADAdNetworkResponseInfo>(
        GADConfigurationString(configuration, "ad_source_name"), GADConfigurationString(configuration, "ad_source_id"),
        instances ? GADConfigurationString(configuration, "ad_source_instance_name") : std::nullopt,
        instances ? GADConfigurationString(configuration, "ad_source_instance_id") : std::nullopt,
        GADConfigurationDictionary(configuration, "data"));
}

int64_t milliseconds(double seconds) { return static_cast<int64_t>(std::llround(seconds * 1000)); }

}  // namespace

std::shared_ptr<GADAdConfigurationRenderStatistics> GADAdConfigurationRenderStatistics::make(
    const platform::Value::Dictionary& adConfiguration, std::shared_ptr<GADEventContext> parentContext) {
    auto statistics = std::make_shared<GADAdConfigurationRenderStatistics>(adConfiguration, std::move(parentContext));
    statistics->updateAdNetworkClassName(GADConfigurationString(adConfiguration, "ad_network_class_name").value_or(""));
    return statistics;
}

GADAdConfigurationRenderStatistics::GADAdConfigurationRenderStatistics(const platform::Value::Dictionary& adConfiguration,
                                                                       std::shared_ptr<GADEventContext> parentContext)
    : ruleLineExternalID_(GADConfigurationString(adConfiguration, "rule_line_external_id").value_or("")),
      nofillURLs_(GADConfigurationStrings(adConfiguration, "nofill_urls")),
      lateLoadURLs_(GADConfigurationStrings(adConfiguration, "late_load_urls")),
      adapterContext_(GADEventContext::make(std::move(parentContext), "adapter")),
      allocationIdentifier_(GADConfigurationString(adConfiguration, "allocation_id").value_or("")),
      networkResponseInfo_(networkEntryFor(adConfiguration)) {}

void GADAdConfigurationRenderStatistics::startTiming() { startTimestampMilliseconds_ = GADMillisecondsSinceBoot(); }

double GADAdConfigurationRenderStatistics::latencySince(int64_t startMilliseconds, int64_t* elapsedMilliseconds) const {
    *elapsedMilliseconds = GADElapsedMilliseconds(startMilliseconds, GADMillisecondsSinceBoot());
    // The floor applies to the returned seconds only: 0 ms gives 0.001 here, and so 1 in the
    // statistics text, while elapsedMilliseconds keeps the 0. An elapsed 1234 gives 1.234.
    return std::max(static_cast<double>(*elapsedMilliseconds) / 1000, 0.001);
}

void GADAdConfigurationRenderStatistics::endTimingWithExitStatus(int64_t exitStatus, std::optional<platform::Error> error) {
    int64_t elapsed = 0;
    const double latency = latencySince(startTimestampMilliseconds_.load(), &elapsed);
    // exchange hands back the old flag, so exactly one caller sees false and takes this branch,
    // even when two threads end the timing at once.
    if (!hasEndedRenderTiming_.exchange(true)) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            latency_ = latency;
            error_ = error;
            networkResponseInfo_->setLatency(latency);
            networkResponseInfo_->setError(GADPublicErrorFromError(error));
            // Comes after latency_ and error_ are stored, since the text is built from both.
            updateFillURLStatisticsStringLocked(exitStatus);
        }
        if (error) GADEventContextSetError(adapterContext_, error);
        adapterContext_->setUserInfoObject(platform::Value(allocationIdentifier_), "allocation_id");
        // The block holds the context and the number by value, so it does not need this object to
        // be alive when it runs.
        platform::DispatchQueue::global()->async([context = adapterContext_, elapsed] {
            GADPostNotification(kGADAdConfigurationLoadDidNotification, context,
                                platform::Value::Dictionary{{"latency", platform::Value(elapsed)}});
        });
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    // A render cut off with 9 at 5000 ms that then loads at 6200 ms ends with status 0 and latency
    // 6.2. Any other status stays, and this path posts no second notification.
    if (exitStatus_ != GADRenderExitStatusRenderingWhenDecided) return;
    latency_ = latency;
    error_ = error;
    networkResponseInfo_->setLatency(latency);
    updateFillURLStatisticsStringLocked(exitStatus);
}

void GADAdConfigurationRenderStatistics::updateExitStatusToLoadedButLostIfNecessary() {
    std::lock_guard<std::mutex> guard(lock_);
    // Test and change share one hold of lock_, so no end of timing can slip in between. The
    // latency is kept: "a.0.1234.r" becomes "a.8.1234.r".
    if (exitStatus_ == GADRenderExitStatusLoaded) updateFillURLStatisticsStringLocked(GADRenderExitStatusLoadedButLost);
}

// Changes status and text alone. Before the timing has ended latency_ is still 0, so status 9
// gives "a.9.0.r", and a later endTimingWithExitStatus still counts as the first end because the
// flag is untouched.
void GADAdConfigurationRenderStatistics::updateFillURLStatisticsStringWithExitStatus(int64_t exitStatus) {
    std::lock_guard<std::mutex> guard(lock_);
    updateFillURLStatisticsStringLocked(exitStatus);
}

// The caller must hold lock_. It is not recursive, so the public methods lock it and then call
// this one instead of each other.
void GADAdConfigurationRenderStatistics::updateFillURLStatisticsStringLocked(int64_t exitStatus) {
    exitStatus_ = exitStatus;
    // Allocation "a1", status 1, latency 1.234 and rule line "r7" give "a1.1.1234.r7". An empty id
    // keeps its dots, so these four parts stay in place.
    std::string text = allocationIdentifier_ + "." + std::to_string(exitStatus) + "." +
                       std::to_string(milliseconds(latency_)) + "." + ruleLineExternalID_;
    // The adapter's own error code tells the server why a mediated network failed.
    if (GADSettings::sharedInstance()->boolForKey("gads:include_adapter_error_code_in_statistics") && error_ &&
        error_->domain() != kGADErrorDomain && error_->domain() != kGADInternalErrorDomain && !ruleLineExternalID_.empty()) {
        // This fifth part, as in "a1.1.1234.r7.3", needs the setting, a rule line and an error
        // from outside the two domains named above, so the SDK's own codes are not taken for an
        // adapter's.
        text += "." + std::to_string(error_->code());
    }
    // Until the first assignment here the optional is empty, and the URL filling skips this entry.
    fillURLStatisticsString_ = std::move(text);
}

void GADAdConfigurationRenderStatistics::updateAdNetworkClassName(const std::string& className) {
    const platform::Value::Dictionary versions = GADAdapterVersionInfo(className);
    auto version = versions.find("adapter_version");
    const std::string adapterVersion =
        version != versions.end() && version->second.isString() ? *version->second.asString() : "";
    {
        std::lock_guard<std::mutex> guard(lock_);
        adapterVersion_ = adapterVersion;
    }
    if (!adapterVersion.empty()) adapterContext_->setUserInfoObject(platform::Value(adapterVersion), "adapter_version");
    adapterContext_->setUserInfoObject(platform::Value(className), "ancn");
    networkResponseInfo_->setAdNetworkClassName(className);
}

void GADAdConfigurationRenderStatistics::pingNoFillConversionURLsWithPreviousAdNetworks(const List& previousAdNetworks) {
    double latency = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!error_ && exitStatus_ != GADRenderExitStatusLoadedButLost &&
            exitStatus_ != GADRenderExitStatusRenderingWhenDecided) {
            return;
        }
        // Copied out so that lock_ is free before the ping: filling the URLs calls this object's
        // fillURLStatisticsString, which takes lock_ again.
        latency = latency_;
    }
    List networks = previousAdNetworks;
    auto self = std::static_pointer_cast<GADAdConfigurationRenderStatistics>(shared_from_this());
    // Added at the end, and only when the caller's list lacks it, so that its part is not reported
    // twice.
    if (std::find(networks.begin(), networks.end(), self) == networks.end()) networks.push_back(self);
    pingURLStrings(nofillURLs_, networks, latency);
}

void GADAdConfigurationRenderStatistics::pingLateLoadConversionURLs() {
    double latency = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        latency = latency_;
    }
    pingURLStrings(lateLoadURLs_, {std::static_pointer_cast<GADAdConfigurationRenderStatistics>(shared_from_this())},
                   latency);
}

void GADAdConfigurationRenderStatistics::pingURLStrings(const std::optional<std::vector<std::string>>& urlStrings,
                                                        const List& statistics, double elapsedSeconds) const {
    std::optional<std::vector<std::string>> filled = GADConversionURLsWithFillStatistics(urlStrings, statistics, elapsedSeconds);
    if (!filled) return;
    for (const platform::URL& url : GADURLsFromStrings(*filled)) GADPingURLInBackground(url, adapterContext_);
}

std::optional<std::string> GADAdConfigurationRenderStatistics::fillURLStatisticsString() const {
    std::lock_guard<std::mutex> guard(lock_);
    return fillURLStatisticsString_;
}

std::string GADAdConfigurationRenderStatistics::adapterVersion() const {
    std::lock_guard<std::mutex> guard(lock_);
    return adapterVersion_;
}

int64_t GADAdConfigurationRenderStatistics::exitStatus() const {
    std::lock_guard<std::mutex> guard(lock_);
    return exitStatus_;
}

std::optional<platform::Error> GADAdConfigurationRenderStatistics::error() const {
    std::lock_guard<std::mutex> guard(lock_);
    return error_;
}

std::optional<std::vector<std::string>> GADConversionURLsWithFillStatistics(
    const std::optional<std::vector<std::string>>& urlStrings, const GADAdConfigurationRenderStatistics::List& statistics,
    double elapsedSeconds) {
    if (!urlStrings) return std::nullopt;
    std::string joined;
    bool first = true;
    for (const auto& network : statistics) {
        std::optional<std::string> text = network ? network->fillURLStatisticsString() : std::nullopt;
        if (!text) {
            GADLogErrorEvent(nullptr, "Fill URL statistics string is empty");
            continue;
        }
        // The flag changes only after a text has been added, so a skipped entry leaves no stray
        // separator: none, "a.1.120.r" and "b.0.300.s" give "a.1.120.r_b.0.300.s".
        if (!first) joined += "_";
        joined += *text;
        first = false;
    }
    const std::string timeToRespond = std::to_string(milliseconds(elapsedSeconds));
    platform::Value::Array filled;
    // Each string is copied because the macros are replaced in place and the caller's list must
    // stay unfilled for later pings. An elapsed 0.3 seconds fills "gw_ttr" with 300.
    for (std::string url : *urlStrings) {
        GADStringByReplacingMacro(url, "gw_adnetstatus", joined);
        GADStringByReplacingMacro(url, "gw_ttr", timeToRespond);
        filled.emplace_back(std::move(url));
    }
    return GADURLStringsWithSessionParameters(filled);
}
