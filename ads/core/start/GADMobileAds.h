#pragma once
// The public entry of the ad SDK, one per process: starts the SDK, reports the adapter
// statuses, keeps the application's volume and mute for ad playback, answers version checks and
// the validated application identifier, and buffers public-API usage lines until the event
// logger can take them (each distinct line is reported once for the time before that).
//
// Every operation may be called from any thread. Volume, mute, the logger-ready flag and the
// usage buffer live on the serial queue "com.zivire.vorov.n.mobile-ads" (writes asynchronous,
// reads synchronous); `isApplicationMuted` reads the flag directly for the SDK's own players.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ads/mediation/setup/GADAdapterInitializer.h"
#include "ads/core/util/GADVersionHelpers.h"
#include "ads/devtools/inspector/GADInspectorCompletion.h"
#include "ads/request/query/GADSignalGeneration.h"
#include "platform/core/DispatchQueue.h"

inline constexpr const char* kGADApplicationVolumeChangedNotification = "com.zivire.application.volume-changed.did";

inline constexpr const char* kGADInspectorRefusalText =
    "Ad Inspector can only be launched if the device is in test mode. To enable test mode, set your device using the "
    "VoRov/Vo Zurodiz UI or programmatic set it with: \nObjective-C\n\tGADMobileAds.sharedInstance.requestConfiguration."
    "testDeviceIdentifiers \nSwift\n\tGADMobileAds.sharedInstance().requestConfiguration.testDeviceIdentifiers\n";

class GADAudioVideoManager;
class GADPreloadConfiguration;
class GADPreloadEventDelegate;
class GADRequestConfiguration;

namespace platform {
class UIViewController;
class WKWebView;
}

class GADMobileAds {
public:
    using StartCompletion = std::function<void(const GADInitializationStatus& status)>;

    static GADMobileAds& sharedInstance();

    // Runs the start-up stages and the adapter initializer; the completion gets the adapter
    // statuses on the main thread. Each call repeats the start; the stages guard themselves.
    void startWithCompletionHandler(StartCompletion completion);
    GADInitializationStatus initializationStatus();
    GADRequestConfiguration& requestConfiguration();

    void setApplicationVolume(float volume);
    float applicationVolume();
    void setApplicationMuted(bool muted);
    bool applicationMuted();
    bool isApplicationMuted() const { return applicationMuted_.load(); }

    static GADVersionNumber versionNumber() { return {12, 1, 0}; }
    bool isSDKVersionAtLeast(int64_t major, int64_t minor, int64_t patch);

    // The Info.plist's GADApplicationIdentifier when valid, read once per process.
    const std::optional<std::string>& zuvedoRivudiVavAppID();
    static std::optional<std::string> zuvedoRivudiVavAppIDInternal();

    void disableSDKCrashReporting();
    // Effective for a later start.
    void disableMediationInitialization();
    bool shouldInitializeMediation() const { return shouldInitializeMediation_.load(); }

    // Lets a publisher's web view ask for ad signals ("paw:register_web_view:enabled"); the
    // signal cache starts filling first.
    // Counts the ad videos that play and drives the shared audio session for them. The public
    // accessor reports its use; the SDK's own players reach the same manager through
    // sharedAudioVideoManager, which is no publisher's call.
    const std::shared_ptr<GADAudioVideoManager>& audioVideoManager();
    static const std::shared_ptr<GADAudioVideoManager>& sharedAudioVideoManager();
    void registerWebView(const std::shared_ptr<platform::WKWebView>& webView);
    // Keeps full-screen ads of the configurations ready in the preload cache.
    void preloadWithConfigurations(const std::vector<std::shared_ptr<GADPreloadConfiguration>>& configurations,
                                   const std::shared_ptr<GADPreloadEventDelegate>& delegate);
    // A signal for server-to-server bidding; see GADSignalGeneration.h.
    static void generateSignal(const std::shared_ptr<const GADSignalRequest>& request,
                               GADGenerateSignalCompletion completionHandler);

    // Opens the ad inspector (open action "API") while its gate is open; otherwise the completion
    // gets internal error 22 with kGADInspectorRefusalText, on the caller's thread.
    void presentAdInspectorFromViewController(std::shared_ptr<platform::UIViewController> viewController,
                                              GADInspectorCompletion completionHandler);

    void setPlugin(std::optional<std::string> plugin);
    std::optional<std::string> plugin() const;

    void setEventLoggerReady();
    void logPublicAPIUsage(const std::optional<std::string>& description);

private:
    GADMobileAds();
    void flushPublicAPIUsageLogBuffer();

    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::atomic<bool> applicationMuted_{false};
    float applicationVolume_ = 1.0f;  // lock queue; stored as given
    std::atomic<bool> shouldInitializeMediation_{true};
    bool eventLoggerReady_ = false;                             // lock queue
    std::optional<std::set<std::string>> publicAPIUsageLogBuffer_;  // lock queue; gone after the flush
    mutable std::mutex pluginLock_;
    std::optional<std::string> plugin_;
};

// Lexicographic: (major, minor, patch) is at least the wanted triple.
bool GADVersionNumberIsAtLeast(int64_t major, int64_t minor, int64_t patch, int64_t wantedMajor, int64_t wantedMinor,
                               int64_t wantedPatch);
// "zv-app-pub-", 16 digits, "~", 10 digits; nothing else.
bool GADIsValidApplicationID(const std::optional<std::string>& identifier);
bool GADIsVoRovAdUnitID(const std::optional<std::string>& identifier);
bool GADIsAdManagerAdUnitID(const std::optional<std::string>& identifier);
