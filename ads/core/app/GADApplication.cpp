/*
 * Holds the process-wide application object: it brings the SDK's shared services up in stages,
 * keeps app-wide values in the root event context and answers questions about the app and its test
 * mode. Launch starts a background stage, which then queues a main-thread stage; the publisher's
 * own start runs the main-thread stage itself if needed and goes on to logging, signals and
 * experiments. Atomic flags make each stage run once, whichever path comes first. Free functions
 * decide on resets, early networking and whether an ad may load.
 */
#include "ads/core/app/GADApplication.h"

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <thread>

#include "ads/core/app/GADApplicationStateEvents.h"
#include "ads/core/crash/GADCrashReporter.h"
#include "ads/core/crash/GADCrashReporterPersistedCount.h"
#include "ads/core/crash/GADForcedClassList.h"
#include "ads/core/crash/GADSourceFileSymbolTable.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/dispatch/GADScheduler.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADEventLogger.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/net/GADWebViewCookieStore.h"
#include "ads/core/network/GADNetwork.h"
#include "ads/core/network/GADNetworkPath.h"
#include "ads/core/settings/GADAdapterSettings.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/settings/GADSettingsDefaultValues.h"
#include "ads/core/settings/GADSettingsReaders.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/core/storage/GADCLDCache.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/util/GADVersionHelpers.h"
#include "ads/devtools/console/GADEventConsoleLogger.h"
#include "ads/devtools/debug/GADDebugSignals.h"
#include "ads/devtools/inspector/GADInspector.h"
#include "ads/devtools/network/GADNetworkLogger.h"
#include "ads/measure/performance/GADPerformanceMetrics.h"
#include "ads/measure/performance/GADPerformanceSample.h"
#include "ads/request/load/GADRemoteConfigurationSource.h"
#include "ads/request/load/GADRequestConfiguration.h"
#include "ads/request/signals/GADDevice.h"
#include "ads/request/signals/GADDeviceOrientationSignalCache.h"
#include "ads/request/signals/GADOSSignals.h"
#include "ads/request/signals/GADRequestStatisticsSignals.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/util/Locale.h"
#include "platform/util/Random.h"

namespace {

constexpr const char* kForegroundWillNotification = "com.zivire.app.foreground.will";
constexpr const char* kBackgroundDidNotification = "com.zivire.app.background.did";

const platform::Value* infoValue(const char* key) {
    std::shared_ptr<platform::Bundle> bundle = platform::Bundle::main();
    return bundle ? bundle->objectForInfoDictionaryKey(key) : nullptr;
}

std::optional<std::string> infoString(const char* key) {
    // Only a text counts: a CFBundleVersion stored as the number 42 gives none.
    const platform::Value* value = infoValue(key);
    if (value && value->isString()) return *value->asString();
    return std::nullopt;
}

// A value with a boolean reading (numbers and texts) gives that reading.
std::optional<bool> infoBool(const char* key) {
    const platform::Value* value = infoValue(key);
    if (value && (value->isNumber() || value->isString())) return value->boolValue();
    return std::nullopt;
}

// Together they hold one answer for the process: gResetAnswer is written only inside the call_once
// and read after it, so the read needs no lock.
std::once_flag gResetOnce;
bool gResetAnswer = false;

}  // namespace

// The start-up stages and GADCanLoadAdWithRequest ask this first and stop on false; it answers
// true on every system.
bool GADIsOperatingSystemSupported() { return true; }

const std::shared_ptr<GADApplication>& GADApplication::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADApplication>([] {
        std::shared_ptr<GADApplication> application(new GADApplication());
        // observeEvents needs shared_from_this(), which works only once a shared_ptr owns the
        // object, so it cannot move into the constructor. Nothing called from this initializer may
        // ask for sharedInstance() again, since re-entering the initialization of a local static
        // is undefined.
        application->observeEvents();
        GADApplicationStateEvents::sharedInstance();
        return application;
    }());
    return *instance;
}

// Runs inside sharedInstance()'s initialization. Version, build number and identifier keep their
// defaults when the bundle lacks them, and app_name is then left out of the root context.
GADApplication::GADApplication() {
    std::optional<std::string> shortVersion = infoString("CFBundleShortVersionString");
    std::optional<std::string> bundleVersion = infoString("CFBundleVersion");
    if (shortVersion) version_ = GADNormalizedVersionString(*shortVersion);
    if (bundleVersion) buildNumber_ = GADNormalizedVersionString(*bundleVersion);
    if (std::shared_ptr<platform::Bundle> bundle = platform::Bundle::main()) {
        std::string identifier = bundle->bundleIdentifier();
        if (!identifier.empty()) mainBundleIdentifier_ = identifier;
    }
    const std::shared_ptr<GADEventContext>& root = GADEventContext::rootContext();
    root->setUserInfoObject(platform::Value(kGADSDKRequestIdentifier), "js");
    if (mainBundleIdentifier_) root->setUserInfoObject(platform::Value(*mainBundleIdentifier_), "app_name");
}

void GADApplication::observeEvents() {
    std::weak_ptr<GADApplication> weakSelf = std::static_pointer_cast<GADApplication>(shared_from_this());
    // Accepted from any sender, whereas the background notification below counts only when this
    // object is its sender.
    observers_.addObserverForName(kForegroundWillNotification, GADObserverCollection::allObjects(), nullptr,
                                  [weakSelf](const GADNotification&) {
                                      if (auto self = weakSelf.lock()) self->handleAppForegrounded();
                                  });
    observers_.addObserverForName(kBackgroundDidNotification, shared_from_this(), nullptr,
                                  [weakSelf](const GADNotification&) {
                                      if (auto self = weakSelf.lock()) self->handleAppBackgrounded();
                                  });
}

void GADApplication::load() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The registration lives for the process, as the launch observation does.
        static platform::NotificationCenter::ObserverToken token = platform::NotificationCenter::defaultCenter()->addObserver(
            "UIApplicationDidFinishLaunchingNotification", nullptr, nullptr, [](const platform::Notification&) {
                platform::DispatchQueue::global()->async([] {
                    // A missing key means no delay. When the flag is set, the identifier check
                    // below is skipped too.
                    if (infoBool("GADDelayInitialization").value_or(false)) return;
                    GADApplication::sharedInstance()->runEarlyActivities();
                    GADValidateApplicationIdentifier(GADMobileAds::sharedInstance().zuvedoRivudiVavAppID());
                });
            });
    });
}

bool GADApplication::shouldResetPersistentStateWithSettings(const GADSettings& settings) {
    // The first caller's settings decide; later calls ignore their argument, so the answer stays
    // the same even if the crash or session counters change in between.
    std::call_once(gResetOnce, [&] { gResetAnswer = GADShouldResetPersistentState(settings); });
    return gResetAnswer;
}

void GADApplication::runEarlyActivities() {
    // exchange returns the old value, so of several simultaneous callers one sees false and goes
    // on.
    if (hasRunEarlyActivities_.exchange(true) || !GADIsOperatingSystemSupported()) return;
    std::weak_ptr<GADApplication> weakSelf = std::static_pointer_cast<GADApplication>(shared_from_this());
    runBackgroundEarlyActivitiesWithCompletionHandler([weakSelf] {
        // The completion arrives on a background queue, while the next stage belongs on the main
        // one.
        platform::DispatchQueue::main()->async([weakSelf] {
            if (auto self = weakSelf.lock()) self->runMainThreadEarlyActivities();
        });
    });
}

void GADApplication::runBackgroundEarlyActivitiesWithCompletionHandler(std::function<void()> completion) {
    platform::DispatchQueue::global()->async([completion = std::move(completion)] {
        if (!GADIsOperatingSystemSupported()) return;
        // These calls build the singletons ahead of later use, off the main thread. The completion
        // follows them, so the main-thread stage finds settings and storage already made.
        GADSettings::sharedInstance();
        GADAdapterSettings::sharedInstance();
        GADSQLStorage::sharedInstance();
        if (completion) completion();
    });
}

void GADApplication::runMainThreadEarlyActivities() {
    // Both the launch path and runPublisherInitiatedEarlyActivities end up here; the later one
    // returns at once.
    if (hasRunMainThreadEarlyActivities_.exchange(true)) return;
    hasCalledMainThreadEarlyActivities_.store(true);
    if (!GADIsOperatingSystemSupported()) return;
    GADDevice::sharedInstance();
    GADNetwork::sharedInstance();
    GADCrashReporter::sharedInstance();
    GADDeviceOrientationSignalCache::sharedInstance();
    GADInstallDefaultWebViewCookieStore();
}

void GADApplication::runPublisherInitiatedEarlyActivities() {
    if (hasRunPublisherInitiatedEarlyActivities_.exchange(true)) return;
    hasCalledPublisherInitiatedEarlyActivities_.store(true);
    if (!GADIsOperatingSystemSupported()) return;
    std::weak_ptr<GADApplication> weakSelf = std::static_pointer_cast<GADApplication>(shared_from_this());
    GADRunOnMainThread([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->runMainThreadEarlyActivities();
        // Registered before the first update, so a settings change that arrives between the two is
        // not missed.
        self->observers_.addObserverForName(kGADSettingsUpdateDidNotification, GADObserverCollection::allObjects(),
                                            nullptr, [weakSelf](const GADNotification&) {
                                                if (auto s = weakSelf.lock()) s->updateMutableRootEventContext();
                                            });
        self->updateMutableRootEventContext();
        GADEventLogger::sharedInstance();
        GADNetworkLogger::sharedInstance();
        GADEventConsoleLogger::sharedInstance();
        GADOSSignals::sharedInstance();
        GADNetworkPath::sharedInstance();
        // The quality signals follow the application's life from the start, not from the first request.
        GADRequestStatisticsSignals::sharedInstance();
        GADCLDCacheScheduleExpiry();
        GADRemoteConfigurationSource::sharedInstance()->refresh();

        const std::shared_ptr<GADSettings>& settings = GADSettings::sharedInstance();
        if (settings->boolForKey("early_activities_always_load_sdk_core")) {
            // The context is asked for only to have it loaded; the empty callback drops the
            // result.
            GADJSContextController::sharedInstance()->asyncSDKCoreContext([](auto&&...) {});
        }
        // The inspector installs its stored gesture when made, so that the gesture works from launch.
        if (!GADSQLStorage::sharedInstance()->stringForKey(kGADInspectorGestureStorageKey).empty() &&
            GADIsInspectorAllowed()) {
            GADInspector::sharedInstance();
        }
        // Only a device stored as linked is checked again, and the answer replaces its stored
        // flag. With the setting off or no link stored, the flag is written as not linked.
        if (settings->boolForKey("validate_debug_device_on_init") && self->debugDeviceIsLinked()) {
            GADFetchDebugSignalStatus(GADSQLStorage::sharedInstance()->stringForKey("debug_mode_ad_unit_id"),
                                      [weakSelf](bool linked, const std::optional<platform::Error>&) {
                                          GADLogger::sharedInstance().logFeature("", "default", "%@",
                                                                                 linked ? kGADDebugDeviceLinkedLine
                                                                                        : kGADDebugDeviceUnlinkedLine);
                                          if (auto s = weakSelf.lock()) s->setDebugDeviceIsLinked(linked);
                                      });
        } else {
            self->setDebugDeviceIsLinked(false);
        }
        if (GADEventLogger::sharedInstance()->synchronousEnabled()) self->initializePerformanceAnalysis();

        int64_t memory = settings->integerForKey("gads:memory_global");
        // Experiment that holds memory for as long as the application object lives. Zero or a
        // negative value does nothing, a value above the limit is refused and logged, and one in
        // between fills a buffer of that many zero bytes.
        if (memory > kGADMemoryExperimentLimit) {
            GADLogger::sharedInstance().logFeature("", "error", "<Zivire> Refused memory experiment of %@ bytes.", memory);
        } else if (memory >= 1) {
            self->dataBuffer_.assign(static_cast<size_t>(memory), 0);
        }

        double cpuInterval = settings->doubleForKey("gads:cpu_time_interval");
        double timePerInterval = settings->doubleForKey("gads:time_per_interval");
        // The sleep has to be positive and shorter than the interval: 1.0 and 0.2 make a scheduler
        // whose block holds the main queue for 0.2 seconds, while 0.2 and 1.0 make none.
        if (cpuInterval > timePerInterval && timePerInterval > 0) {
            // Kept for the process and never started by the SDK itself.
            self->mainThreadScheduler_ = GADScheduler::make(cpuInterval, platform::DispatchQueue::main(), [timePerInterval] {
                std::this_thread::sleep_for(std::chrono::duration<double>(timePerInterval));
            });
        }
    });
}

std::shared_ptr<GADEventContext> GADApplication::context() const { return GADEventContext::rootContext(); }

// Runs at the publisher's start and again after each settings update, replacing the whole text.
// The separator is added only once something is there, so 12 and 34 give "12,34"; with no
// experiments an empty text is written.
void GADApplication::updateMutableRootEventContext() {
    std::string joined;
    for (const platform::Value& id : GADExperimentIDs()) {
        if (!joined.empty()) joined += ",";
        joined += id.isString() ? *id.asString() : id.stringValue();
    }
    GADEventContext::rootContext()->setUserInfoObject(platform::Value(joined), "eid");
}

bool GADApplication::publisherlessIntegration() const {
    std::optional<std::string> manager = infoString("GADIntegrationManager");
    // True when the info names an integration manager and no app ID is known; such an app may load
    // an ad only with an ad string, as GADCanLoadAdWithRequest enforces.
    return manager && !manager->empty() && !GADMobileAds::sharedInstance().zuvedoRivudiVavAppID();
}

bool GADApplication::nativeAdValidatorAllowedByPublisher() const {
    // infoBool would give none both for a missing key and for a wrong type; here the first allows
    // the validator and the second, an array for example, forbids it.
    const platform::Value* value = infoValue("GADNativeAdValidatorEnabled");
    if (!value) return true;
    if (value->isNumber() || value->isString()) return value->boolValue();
    return false;
}

bool GADApplication::supportsMultipleScenes() const {
    return platform::UIApplication::sharedApplication()->supportsMultipleScenes();
}

GADTestMode GADApplication::testMode() const { return testModeWithDeviceIdentifier(std::nullopt); }

GADTestMode GADApplication::testModeWithDeviceIdentifier(const std::optional<std::string>& deviceIdentifier) const {
    // A configured test device wins over the stored app-level switch and is the only case that
    // sets the second member.
    if (GADRequestConfiguration::isConfiguredTestDeviceWithDeviceIdentifier(deviceIdentifier)) return GADTestMode{true, true};
    return GADTestMode{platform::Value(GADSQLStorage::sharedInstance()->stringForKey("test_mode_enabled")).boolValue(),
                       false};
}

void GADApplication::setAppLevelTestMode(bool enabled) {
    GADSQLStorage::sharedInstance()->setString(enabled ? "1" : "0", "test_mode_enabled");
}

bool GADApplication::debugDeviceIsLinked() const {
    return platform::Value(GADSQLStorage::sharedInstance()->stringForKey("debug_mode_enabled")).boolValue();
}

void GADApplication::setDebugDeviceIsLinked(bool linked) {
    GADSQLStorage::sharedInstance()->setString(linked ? "1" : "0", "debug_mode_enabled");
}

bool GADApplication::enableSSLVerification() const {
    static const bool enabled = GADSettings::sharedInstance()->boolForKey("jw_handling_enabled") &&
                                platform::Locale::regionCode().value_or("") == "CN";
    return enabled;
}

bool GADApplication::useSceneBasedMainWindow() {
    // The setting is read once and cached, so a later settings update does not change the answer.
    // The same lock also guards the preview token.
    std::lock_guard<std::mutex> lock(lock_);
    if (!useSceneBasedMainWindow_) useSceneBasedMainWindow_ = GADSettings::sharedInstance()->boolForKey("scene_main_window");
    return *useSceneBasedMainWindow_;
}

void GADApplication::link() {
    GADLogErrorEventWithFormat(nullptr, "Do not call this method.");
    GADForceLinkClasses();
    static_cast<void>(GADSourceFileSymbolTable());
}

void GADApplication::handleAppForegrounded() {
    // Nothing here takes the mark back: after the first foreground notification this sets both the
    // context value and the flag for good.
    GADEventContext::rootContext()->setUserInfoObject(platform::Value("1"), "app_switched");
    appSwitched_.store(true);
}

void GADApplication::handleAppBackgrounded() {
    if (performanceMetrics_) performanceMetrics_->stop();
}

std::shared_ptr<GADPerformanceMetrics> GADApplication::performanceMetrics() const { return performanceMetrics_; }

void GADApplication::initializePerformanceAnalysis() {
    const std::shared_ptr<GADSettings>& settings = GADSettings::sharedInstance();
    // Without a positive probability and interval neither the metrics object nor the timer is
    // made, and performanceMetrics() stays null.
    if (!(settings->doubleForKey("app_metrics_collection_probability") > 0 &&
          settings->doubleForKey("app_metrics_interval") > 0)) {
        return;
    }
    performanceMetrics_ = GADPerformanceMetrics::make();
    std::weak_ptr<GADApplication> weakSelf = std::static_pointer_cast<GADApplication>(shared_from_this());
    // The application owns the scheduler and the scheduler owns the block, so the block holds the
    // application weakly to avoid a cycle.
    performanceMetricsScheduler_ =
        GADScheduler::make(settings->doubleForKey("app_metrics_interval"), platform::DispatchQueue::main(), [weakSelf] {
            if (auto self = weakSelf.lock()) self->startPerformanceMetricsCollection();
        });
    performanceMetricsScheduler_->start();
}

void GADApplication::startPerformanceMetricsCollection() {
    // Read again on each tick, so a settings update changes the probability and the sample's
    // interval, while the timer keeps the period it was made with.
    const std::shared_ptr<GADSettings>& settings = GADSettings::sharedInstance();
    double probability = settings->doubleForKey("app_metrics_collection_probability");
    double interval = settings->doubleForKey("app_metrics_interval");
    std::shared_ptr<GADPerformanceMetrics> sample = performanceMetrics_;
    if (!sample || sample->hasStarted() || GADApplicationStateEvents::sharedInstance()->applicationInBackground()) return;
    // The draw is compared with the probability in thousandths: 0.25 gives 250, so a draw of 600
    // ends the tick.
    if (static_cast<double>(platform::randomUniform(1000)) > std::trunc(probability * 1000) || !(interval > 0)) return;
    GADCollectPerformanceSample(sample, interval, kGADCollectMetricsDidNotification);
}

std::string GADApplication::inAppPreviewCreativeToken() const {
    std::lock_guard<std::mutex> lock(lock_);
    return inAppPreviewCreativeToken_;
}

void GADApplication::setInAppPreviewCreativeToken(std::string token) {
    std::lock_guard<std::mutex> lock(lock_);
    inAppPreviewCreativeToken_ = std::move(token);
}

bool GADEarlyNetworkingAllowed() {
    // The setting opens early networking regardless of the start; otherwise it waits until the
    // publisher's activities have been called.
    return GADSettings::sharedInstance()->boolForKey("allow_early_networking_before_init") ||
           GADApplication::sharedInstance()->publisherInitiatedEarlyActivitiesCalled();
}

bool GADCanLoadAdWithRequest(const std::optional<std::string>& adString, platform::Error* error) {
    if (!GADIsOperatingSystemSupported()) {
        if (error) *error = GADErrorWithCode(GADErrorOSVersionTooLow);
        return false;
    }
    // An ad string lets a publisherless app load. The error is optional for the caller and written
    // only on refusal.
    if (GADApplication::sharedInstance()->publisherlessIntegration() && (!adString || adString->empty())) {
        if (error) *error = GADErrorWithCode(GADErrorApplicationIdentifierMissing);
        return false;
    }
    return true;
}

bool GADShouldResetPersistentState(const GADSettings& settings) {
    // A threshold below 1 turns its rule off. With 3 crashes needed, a persisted count of 3 or
    // more resets; otherwise the app starts without flags are held against their own threshold.
    int64_t crashesNeeded = settings.integerForKey("cld:crashes_needed_before_clearing");
    if (crashesNeeded >= 1 && crashesNeeded <= GADCrashReporterPersistedCount()) return true;
    int64_t sessionsNeeded = settings.integerForKey("sessions_without_flags_before_reset");
    if (sessionsNeeded >= 1 && GADSQLStorage::sharedInstance()->integerForKey("app_starts_no_flags") >= sessionsNeeded) {
        return true;
    }
    return false;
}

const std::string& GADSessionNumber() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* number = new std::string([] {
        uint64_t value = 0;
        // Eight random bytes are folded into one 64-bit number, first byte highest. Its largest
        // value, 18446744073709551615, has 20 digits, so the zero padding gives every session
        // number the same length.
        std::vector<uint8_t> bytes = platform::secureRandomBytes(sizeof value);
        for (uint8_t byte : bytes) value = (value << 8) | byte;
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%020" PRIu64, value);
        return std::string(buffer);
    }());
    return *number;
}

std::optional<std::string> GADApplicationIdentifierFromInfoPlist() { return infoString("GADApplicationIdentifier"); }

void GADValidateApplicationIdentifier(const std::optional<std::string>& identifier) {
    // Publisherless apps are let through because a missing app ID is part of what defines them.
    // For the others a missing or empty identifier throws, so a caller has to expect an exception.
    if (GADApplication::sharedInstance()->publisherlessIntegration()) return;
    if (!identifier || identifier->empty()) {
        throw GADInvalidInitializationException(GADErrorWithCode(GADErrorApplicationIdentifierMissing).localizedDescription());
    }
}
