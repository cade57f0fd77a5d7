#pragma once
// The SDK's record of the host application and of its own start-up. Start-up runs in three
// stages, each at most once per process: background (the settings, adapter settings and
// key/value stores opened), main thread (the network object and the crash reporter made, the web
// views' cookie store installed for cookie deletion), and publisher-initiated. The first two run
// at launch unless Info.plist GADDelayInitialization is true; the third when the publisher starts
// the SDK or loads an ad. The answer to "reset persistent state?" is fixed at the first question.
//
// Stage flags are atomic, so concurrent callers start a stage once. Observers capture the
// object weakly.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

inline constexpr int64_t kGADMemoryExperimentLimit = 64 * 1024 * 1024;

inline constexpr const char* kGADCollectMetricsDidNotification = "com.zivire.app.collect-metrics.did";

class GADEventContext;
class GADPerformanceMetrics;
class GADScheduler;
class GADSettings;

struct GADTestMode {
    bool testModeEnabled = false;
    bool configuredTestDevice = false;
    bool operator==(const GADTestMode&) const = default;
};

class GADInvalidInitializationException : public std::exception {
public:
    explicit GADInvalidInitializationException(std::string reason) : reason_(std::move(reason)) {}
    const char* what() const noexcept override { return reason_.c_str(); }
    const char* name() const noexcept { return "GADInvalidInitializationException"; }

private:
    std::string reason_;
};

class GADApplication : public platform::Object {
public:
    static const std::shared_ptr<GADApplication>& sharedInstance();

    // Observes the application's launch (UIApplicationDidFinishLaunchingNotification on the
    // default centre); the host calls it once, before the launch is announced.
    static void load();

    static bool shouldResetPersistentStateWithSettings(const GADSettings& settings);

    void runEarlyActivities();
    void runBackgroundEarlyActivitiesWithCompletionHandler(std::function<void()> completion);
    void runMainThreadEarlyActivities();
    void runPublisherInitiatedEarlyActivities();
    bool publisherInitiatedEarlyActivitiesCalled() const { return hasCalledPublisherInitiatedEarlyActivities_.load(); }
    bool mainThreadEarlyActivitiesCalled() const { return hasCalledMainThreadEarlyActivities_.load(); }

    std::shared_ptr<GADEventContext> context() const;
    void updateMutableRootEventContext();

    bool publisherlessIntegration() const;
    bool nativeAdValidatorAllowedByPublisher() const;
    bool appSwitched() const { return appSwitched_.load(); }
    // Info.plist UIApplicationSceneManifest's UIApplicationSupportsMultipleScenes.
    bool supportsMultipleScenes() const;

    GADTestMode testMode() const;
    GADTestMode testModeWithDeviceIdentifier(const std::optional<std::string>& deviceIdentifier) const;
    void setAppLevelTestMode(bool enabled);
    bool debugDeviceIsLinked() const;
    void setDebugDeviceIsLinked(bool linked);
    bool enableSSLVerification() const;
    bool useSceneBasedMainWindow();

    // Exists only so that every class and source file of the SDK is linked; never called in
    // normal operation. Logs the error event "Do not call this method.".
    void link();

    void handleAppForegrounded();
    void handleAppBackgrounded();

    // The application-wide performance sample: when "app_metrics_collection_probability" and
    // "app_metrics_interval" are both above 0, a sample is taken every interval with that
    // probability (not in the background) and announced with kGADCollectMetricsDidNotification.
    void initializePerformanceAnalysis();
    void startPerformanceMetricsCollection();
    std::shared_ptr<GADPerformanceMetrics> performanceMetrics() const;

    const std::optional<std::string>& version() const { return version_; }
    const std::optional<std::string>& buildNumber() const { return buildNumber_; }
    const std::optional<std::string>& mainBundleIdentifier() const { return mainBundleIdentifier_; }
    bool troubleShootingEnabled() const { return troubleShootingEnabled_.load(); }
    void setTroubleShootingEnabled(bool enabled) { troubleShootingEnabled_.store(enabled); }
    std::string inAppPreviewCreativeToken() const;
    void setInAppPreviewCreativeToken(std::string token);
    int64_t consentFormActionIdentifier() const { return consentFormActionIdentifier_.load(); }
    void setConsentFormActionIdentifier(int64_t value) { consentFormActionIdentifier_.store(value); }
    // The memory experiment ("gads:memory_global") allocates at most this many bytes; a larger
    // server-chosen size is refused and logged, so the setting cannot exhaust the host's memory.
    size_t memoryExperimentBufferSize() const { return dataBuffer_.size(); }

private:
    GADApplication();
    void observeEvents();

    std::atomic<bool> hasRunEarlyActivities_{false};
    std::atomic<bool> hasRunMainThreadEarlyActivities_{false};
    std::atomic<bool> hasRunPublisherInitiatedEarlyActivities_{false};
    std::atomic<bool> hasCalledPublisherInitiatedEarlyActivities_{false};
    std::atomic<bool> hasCalledMainThreadEarlyActivities_{false};
    std::atomic<bool> appSwitched_{false};
    GADObserverCollection observers_;
    std::vector<uint8_t> dataBuffer_;
    std::shared_ptr<GADScheduler> mainThreadScheduler_;
    std::shared_ptr<GADPerformanceMetrics> performanceMetrics_;  // main thread
    std::shared_ptr<GADScheduler> performanceMetricsScheduler_;
    std::optional<bool> useSceneBasedMainWindow_;
    std::atomic<bool> troubleShootingEnabled_{false};
    std::optional<std::string> version_;
    std::optional<std::string> buildNumber_;
    std::optional<std::string> mainBundleIdentifier_;
    mutable std::mutex lock_;
    std::string inAppPreviewCreativeToken_;
    std::atomic<int64_t> consentFormActionIdentifier_{0};
};

// True on every system this SDK runs on; the stages and the preflight still ask, as the
// minimum-version rule belongs to them.
bool GADIsOperatingSystemSupported();
// True when "allow_early_networking_before_init" is on or the publisher has started the SDK.
bool GADEarlyNetworkingAllowed();
// The preflight of every public load: public error 4 on an unsupported system, 20 for a
// publisherless integration without an ad string.
bool GADCanLoadAdWithRequest(const std::optional<std::string>& adString, platform::Error* error);
bool GADShouldResetPersistentState(const GADSettings& settings);
// 20 decimal digits of 8 random bytes, fixed for the process.
const std::string& GADSessionNumber();
// The Info.plist's GADApplicationIdentifier, when it is a string.
std::optional<std::string> GADApplicationIdentifierFromInfoPlist();
// Throws GADInvalidInitializationException when the identifier is missing or empty outside a
// publisherless integration.
void GADValidateApplicationIdentifier(const std::optional<std::string>& identifier);
