/*
 * Forms the SDK's application-facing surface: it runs the staged start, keeps application-wide
 * audio state and passes other requests on to the services behind it. The start goes from early
 * background work to the main queue, where adapters are initialized and the configuration is
 * refreshed. Volume, mute state and the usage log share one serial queue, so a getter sees the
 * changes queued before it. Usage descriptions gather in a buffer until setEventLoggerReady is
 * called, and are logged directly from then on.
 */
#include "ads/core/start/GADMobileAds.h"

#include <mutex>

#include "ads/core/app/GADApplication.h"
#include "ads/core/crash/GADCrashHandlers.h"
#include "ads/core/crash/GADCrashReporter.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/core/util/GADRegexHelpers.h"
#include "ads/devtools/debug/GADDebugSignals.h"
#include "ads/devtools/inspector/GADInspector.h"
#include "ads/formats/fullscreen/GADAppOpenAd.h"
#include "ads/formats/fullscreen/GADInterstitialAd.h"
#include "ads/formats/fullscreen/GADRewardedAd.h"
#include "ads/mediation/setup/GADAdapterLibraries.h"
#include "ads/request/load/GADRemoteConfigurationSource.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/request/load/GADRequestConfiguration.h"
#include "ads/request/paw/GADPAWController.h"
#include "ads/request/paw/GADPAWSignalCollector.h"
#include "ads/request/preload/GADPreloadCache.h"
#include "ads/request/query/GADSignalRequest.h"
#include "ads/request/wiring/GADRequestServices.h"
#include "ads/video/audio/GADAudioVideoManager.h"

GADMobileAds& GADMobileAds::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static auto* instance = new GADMobileAds();
    return *instance;
}

// Unlike audioVideoManager, this accessor records no public API usage. Both return the same
// instance, made on first use.
const std::shared_ptr<GADAudioVideoManager>& GADMobileAds::sharedAudioVideoManager() {
    static const auto* manager = new std::shared_ptr<GADAudioVideoManager>(GADAudioVideoManager::make());
    return *manager;
}

const std::shared_ptr<GADAudioVideoManager>& GADMobileAds::audioVideoManager() {
    logPublicAPIUsage("-[GADMobileAds audioVideoManager]");
    return sharedAudioVideoManager();
}

// The usage buffer starts as an empty set, not as no set: having a value means that it has not
// been flushed yet.
GADMobileAds::GADMobileAds()
    : lockQueue_(platform::DispatchQueue::makeSerial("com.zivire.vorov.n.mobile-ads", platform::QoS::UserInitiated)),
      publicAPIUsageLogBuffer_(std::set<std::string>()) {}

void GADMobileAds::startWithCompletionHandler(StartCompletion completion) {
    // On an unsupported system nothing is started or logged, and the completion is not called.
    if (!GADIsOperatingSystemSupported()) return;
    logPublicAPIUsage("-[GADMobileAds startWithCompletionHandler:]");
    GADInstallRequestServices();
    // Comes before the adapter start below, which walks the class registry only once per process:
    // a class registered after that walk gets no status.
    GADLoadAdapterLibrariesOnce();
    // The preload cache finds the full-screen classes by name.
    GADInterstitialAd::registerClass();
    GADRewardedAd::registerClass();
    GADAppOpenAd::registerClass();
    GADApplication::sharedInstance()->runBackgroundEarlyActivitiesWithCompletionHandler([completion = std::move(completion)] {
        platform::DispatchQueue::main()->async([completion] {
            GADAdapterInitializer::sharedInstance().startWithMediationInitializationEnabled(
                GADMobileAds::sharedInstance().shouldInitializeMediation(),
                [completion](const GADInitializationStatus& status) {
                    // The status is captured by value because the reference belongs to the
                    // initializer's call and may be gone when the block runs.
                    if (completion) GADRunOnMainThread([completion, status] { completion(status); });
                });
            GADApplication::sharedInstance()->runPublisherInitiatedEarlyActivities();
            GADRemoteConfigurationSource::sharedInstance()->refreshFromPublisherRequest();
        });
    });
    // Called only so that the reporter exists once the start call returns; the result is not
    // needed.
    GADCrashReporter::sharedInstance();
}

GADInitializationStatus GADMobileAds::initializationStatus() {
    logPublicAPIUsage("-[GADMobileAds initializationStatus]");
    // Before the first adapter start this is an empty map, not a list of adapters that are not
    // ready.
    return GADAdapterInitializer::sharedInstance().status();
}

GADRequestConfiguration& GADMobileAds::requestConfiguration() { return *GADRequestConfiguration::sharedInstance(); }

void GADMobileAds::setApplicationVolume(float volume) {
    lockQueue_->async([this, volume] {
        // Setting the current volume again posts nothing. The comparison is made on the queue, so
        // it sees the result of the setters queued earlier.
        if (volume == applicationVolume_) return;
        applicationVolume_ = volume;
        // Posted off the lock queue because an observer is likely to read applicationVolume, whose
        // sync would deadlock if the notification were delivered on that queue.
        platform::DispatchQueue::global()->async([] {
            GADNotificationCenter::sharedInstance()->postNotificationName(kGADApplicationVolumeChangedNotification,
                                                                          GADApplication::sharedInstance());
        });
    });
}

float GADMobileAds::applicationVolume() {
    float volume = 0;
    // Waits behind setters already queued, so a thread that sets 0.5 and then reads gets 0.5
    // unless another thread has changed it in between. Must not be called from a block on the lock
    // queue, which would wait for itself.
    lockQueue_->sync([&] { volume = applicationVolume_; });
    return volume;
}

void GADMobileAds::setApplicationMuted(bool muted) {
    lockQueue_->async([this, muted] {
        // The exchange stores the new state and returns the old one. Starting from false, two
        // calls with true post once: the first gets false back, the second true. Observers get the
        // same notification as for a volume change.
        if (applicationMuted_.exchange(muted) == muted) return;
        platform::DispatchQueue::global()->async([] {
            GADNotificationCenter::sharedInstance()->postNotificationName(kGADApplicationVolumeChangedNotification,
                                                                          GADApplication::sharedInstance());
        });
    });
}

bool GADMobileAds::applicationMuted() {
    bool muted = false;
    // Read on the queue although the field is atomic, because a plain load could miss a setter
    // that is still queued.
    lockQueue_->sync([&] { muted = applicationMuted_.load(); });
    return muted;
}

bool GADMobileAds::isSDKVersionAtLeast(int64_t major, int64_t minor, int64_t patch) {
    logPublicAPIUsage("-[GADMobileAds isSDKVersionAtLeastMajor:minor:patch:]");
    GADVersionNumber version = versionNumber();
    return GADVersionNumberIsAtLeast(version.majorVersion, version.minorVersion, version.patchVersion, major, minor,
                                     patch);
}

const std::optional<std::string>& GADMobileAds::zuvedoRivudiVavAppID() {
    // Worked out on the first call and kept for the process, including the result that there is no
    // valid identifier.
    static const auto* identifier = new std::optional<std::string>(zuvedoRivudiVavAppIDInternal());
    return *identifier;
}

std::optional<std::string> GADMobileAds::zuvedoRivudiVavAppIDInternal() {
    std::optional<std::string> identifier = GADApplicationIdentifierFromInfoPlist();
    if (!GADIsValidApplicationID(identifier)) return std::nullopt;
    return identifier;
}

void GADMobileAds::disableSDKCrashReporting() {
    logPublicAPIUsage("-[GADMobileAds disableSDKCrashReporting]");
    GADDisableCrashReporting();
}

void GADMobileAds::disableMediationInitialization() {
    logPublicAPIUsage("-[GADMobileAds disableMediationInitialization]");
    shouldInitializeMediation_.store(false);
}

void GADMobileAds::presentAdInspectorFromViewController(std::shared_ptr<platform::UIViewController> viewController,
                                                        GADInspectorCompletion completionHandler) {
    logPublicAPIUsage("-[GADMobileAds presentAdInspectorFromViewController:completionHandler:]");
    if (GADIsInspectorAllowed()) {
        // The completion goes down just one path: it is handed to the inspector here, or called
        // below with the refusal error on the caller's thread before this method returns.
        GADInspector::sharedInstance()->presentInspectorFromViewController(std::move(viewController),
                                                                           kGADInspectorOpenActionAPI,
                                                                           std::move(completionHandler));
        return;
    }
    if (completionHandler) completionHandler(GADInternalErrorWithCode(GADInternalErrorGeneral, kGADInspectorRefusalText));
}

void GADMobileAds::registerWebView(const std::shared_ptr<platform::WKWebView>& webView) {
    logPublicAPIUsage("-[GADMobileAds registerWebView:]");
    // The setting is read on each call, and the once flag below is used up only past this check. A
    // live update that turns the setting on therefore takes effect at the next registration.
    if (!webView || !GADSettings::sharedInstance()->boolForKey("paw:register_web_view:enabled")) return;
    static std::once_flag generatorInstalled;
    // The generator is installed once per process, ahead of the collector and controller calls
    // below, so that it is in place before this web view is registered.
    std::call_once(generatorInstalled, [] {
        GADPAWSignalCollector::setGenerator([](GADPAWSignalCollector::Completion completion) {
            generateSignal(std::make_shared<GADBannerSignalRequest>("requester_type_6"),
                           [completion = std::move(completion)](std::shared_ptr<GADGeneratedSignal> signal,
                                                                std::optional<platform::Error> error) {
                               // Turns the shared pointer into an optional copy: a null signal
                               // becomes no value, and the error is passed on unchanged.
                               completion(signal ? std::optional<GADGeneratedSignal>(*signal) : std::nullopt, error);
                           });
        });
    });
    GADPAWSignalCollector::sharedInstance();
    GADPAWController::sharedInstance().registerWebView(webView);
}

void GADMobileAds::preloadWithConfigurations(const std::vector<std::shared_ptr<GADPreloadConfiguration>>& configurations,
                                             const std::shared_ptr<GADPreloadEventDelegate>& delegate) {
    if (!GADIsOperatingSystemSupported()) {
        GADLogger::sharedInstance().logFeature("", "error",
                                               "<Zivire> This device's OS version is below the minimum supported by RUZ SDK.");
        // The refusal is only logged; the delegate is not told.
        return;
    }
    GADPreloadCache::sharedInstance()->preloadWithConfigurations(configurations, delegate);
}

void GADMobileAds::generateSignal(const std::shared_ptr<const GADSignalRequest>& request,
                                  GADGenerateSignalCompletion completionHandler) {
    GADGenerateSignal(request, std::move(completionHandler));
}

void GADMobileAds::setPlugin(std::optional<std::string> plugin) {
    {
        // Held just for the assignment, so the event context is called without the lock.
        std::lock_guard<std::mutex> lock(pluginLock_);
        plugin_ = plugin;
    }
    // The context gets empty text when there is no plugin, while plugin() still returns no value.
    GADEventContext::rootContext()->setUserInfoObject(platform::Value(plugin.value_or("")), "plugin");
}

std::optional<std::string> GADMobileAds::plugin() const {
    std::lock_guard<std::mutex> lock(pluginLock_);
    return plugin_;
}

void GADMobileAds::setEventLoggerReady() {
    lockQueue_->async([this] {
        // Setting the flag and flushing share one block on the serial queue, so no description can
        // slip between them: those queued earlier are in the buffer, those queued later see the
        // flag and are logged directly.
        eventLoggerReady_ = true;
        flushPublicAPIUsageLogBuffer();
    });
}

void GADMobileAds::logPublicAPIUsage(const std::optional<std::string>& description) {
    lockQueue_->async([this, description] {
        if (eventLoggerReady_) {
            if (description) GADLogPublicAPICall(*description, nullptr);
            return;
        }
        // The buffer is a set, so three identical calls before the logger is ready leave one
        // entry, while three calls afterwards are logged three times. It can be dereferenced here
        // because it is emptied only after the ready flag is set.
        GADSetAddObject(&*publicAPIUsageLogBuffer_, description);
    });
}

// Lock queue only. Entries go out in the set's sorted order, not in call order. Dropping the
// buffer at the end makes a second flush do nothing.
void GADMobileAds::flushPublicAPIUsageLogBuffer() {
    if (!publicAPIUsageLogBuffer_) return;
    for (const std::string& description : *publicAPIUsageLogBuffer_) GADLogPublicAPICall(description, nullptr);
    publicAPIUsageLogBuffer_.reset();
}

bool GADVersionNumberIsAtLeast(int64_t major, int64_t minor, int64_t patch, int64_t wantedMajor, int64_t wantedMinor,
                               int64_t wantedPatch) {
    // The first part that differs decides. Having 3, 1, 0 and wanting 3, 0, 5 gives true at the
    // second part, and the smaller patch number is never compared. Equal versions count as at
    // least.
    if (major != wantedMajor) return major > wantedMajor;
    if (minor != wantedMinor) return minor > wantedMinor;
    return patch >= wantedPatch;
}

bool GADIsValidApplicationID(const std::optional<std::string>& identifier) {
    // The anchors require the whole text to match: the prefix, sixteen digits, a tilde and ten
    // digits. A missing identifier is invalid.
    return identifier && GADStringMatchesPatternOnce(R"(^zv-app-pub-\d{16}~\d{10}$)", *identifier);
}

namespace {

// The pattern is fetched on each call, so a live update can change the answer for the same
// identifier. A missing identifier gives false before the settings are read.
bool matchesSettingPattern(const char* key, const std::optional<std::string>& identifier) {
    return identifier && GADStringMatchesPatternOnce(GADSettings::sharedInstance()->stringForKey(key), *identifier);
}

}  // namespace

bool GADIsVoRovAdUnitID(const std::optional<std::string>& identifier) {
    return matchesSettingPattern("vorov_ad_unit_id_regex_pattern", identifier);
}

// Checked independently of the other ad unit pattern, so one identifier may match both, either or
// neither, depending on the settings.
bool GADIsAdManagerAdUnitID(const std::optional<std::string>& identifier) {
    return matchesSettingPattern("ad_manager_ad_unit_id_regex_pattern", identifier);
}
