#pragma once
// The application's audio session: its category, mode and options, whether it is active, the
// output route and volume, and the interruption and route-change notifications it posts on the
// default NotificationCenter (with the session as the sender).
//
// On this machine nothing else competes for the audio, so interruptions and route changes come
// only from whoever drives the hardware side of the session: tests, or a desktop integration,
// through postInterruption() and changeRoute().
//
// Contract: the shared instance lives for the process; every method is thread-safe. Notifications
// are posted synchronously on the caller's thread, as the phone posts route changes on a
// secondary thread: observers move their work to the main thread themselves. "category" and
// "outputVolume" are key-value observable, on the thread that changes them.
//
// Every call that changes the session is written to a journal, in order, with whether it came
// from the main thread, so that the parties sharing the session can be checked on what they did.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

namespace platform {

// Categories and modes (the phone's string values).
inline constexpr const char* AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr const char* AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
inline constexpr const char* AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline constexpr const char* AVAudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";
inline constexpr const char* AVAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";
inline constexpr const char* AVAudioSessionCategoryMultiRoute = "AVAudioSessionCategoryMultiRoute";
inline constexpr const char* AVAudioSessionModeDefault = "AVAudioSessionModeDefault";
inline constexpr const char* AVAudioSessionModeMoviePlayback = "AVAudioSessionModeMoviePlayback";
inline constexpr const char* AVAudioSessionModeSpokenAudio = "AVAudioSessionModeSpokenAudio";
inline constexpr const char* AVAudioSessionModeVoiceChat = "AVAudioSessionModeVoiceChat";
inline constexpr const char* AVAudioSessionModeMeasurement = "AVAudioSessionModeMeasurement";

// Notifications and their user-info keys.
inline constexpr const char* AVAudioSessionInterruptionNotification = "AVAudioSessionInterruptionNotification";
inline constexpr const char* AVAudioSessionRouteChangeNotification = "AVAudioSessionRouteChangeNotification";
inline constexpr const char* AVAudioSessionInterruptionTypeKey = "AVAudioSessionInterruptionTypeKey";
inline constexpr const char* AVAudioSessionInterruptionOptionKey = "AVAudioSessionInterruptionOptionKey";
inline constexpr const char* AVAudioSessionRouteChangeReasonKey = "AVAudioSessionRouteChangeReasonKey";
inline constexpr const char* AVAudioSessionRouteChangePreviousRouteKey = "AVAudioSessionRouteChangePreviousRouteKey";

// Port types of outputs.
inline constexpr const char* AVAudioSessionPortBuiltInSpeaker = "Speaker";
inline constexpr const char* AVAudioSessionPortHeadphones = "Headphones";
inline constexpr const char* AVAudioSessionPortBluetoothA2DP = "BluetoothA2DPOutput";
inline constexpr const char* AVAudioSessionPortAirPlay = "AirPlay";
inline constexpr const char* AVAudioSessionPortLineOut = "LineOut";

inline constexpr const char* AVAudioSessionErrorDomain = "NSOSStatusErrorDomain";
// '!int': another party's audio may not be interrupted.
inline constexpr int64_t AVAudioSessionErrorCodeCannotInterruptOthers = 560557684;

enum class AVAudioSessionInterruptionType : uint64_t { Ended = 0, Began = 1 };

enum AVAudioSessionInterruptionOptions : uint64_t { AVAudioSessionInterruptionOptionShouldResume = 1 };

enum class AVAudioSessionRouteChangeReason : uint64_t {
    Unknown = 0,
    NewDeviceAvailable = 1,
    OldDeviceUnavailable = 2,
    CategoryChange = 3,
    Override = 4,
    WakeFromSleep = 6,
    NoSuitableRouteForCategory = 7,
    RouteConfigurationChange = 8,
};

enum AVAudioSessionCategoryOptions : uint64_t {
    AVAudioSessionCategoryOptionMixWithOthers = 0x1,
    AVAudioSessionCategoryOptionDuckOthers = 0x2,
    AVAudioSessionCategoryOptionAllowBluetooth = 0x4,
    AVAudioSessionCategoryOptionDefaultToSpeaker = 0x8,
    AVAudioSessionCategoryOptionInterruptSpokenAudioAndMixWithOthers = 0x11,
    AVAudioSessionCategoryOptionAllowBluetoothA2DP = 0x20,
    AVAudioSessionCategoryOptionAllowAirPlay = 0x40,
    AVAudioSessionCategoryOptionOverrideMutedMicrophoneInterruption = 0x80,
};

enum AVAudioSessionSetActiveOptions : uint64_t {
    AVAudioSessionSetActiveOptionNotifyOthersOnDeactivation = 1,
};

struct AVAudioSessionPortDescription {
    std::string portType;
    std::string portName;
    std::string UID;
    bool operator==(const AVAudioSessionPortDescription&) const = default;
};

struct AVAudioSessionCall {
    std::string call;  // "setCategory:AVAudioSessionCategoryAmbient withOptions:1", "setActive:NO withOptions:1", …
    bool onMainThread = false;
    bool operator==(const AVAudioSessionCall&) const = default;
};

struct AVAudioSessionRouteDescription {
    std::vector<AVAudioSessionPortDescription> outputs;
    bool operator==(const AVAudioSessionRouteDescription&) const = default;
};

class AVAudioSession : public Object {
public:
    static const std::shared_ptr<AVAudioSession>& sharedInstance();

    // Fails (and changes nothing) for a category, mode or option set the phone would refuse:
    // unknown names, or options that the category does not allow.
    std::optional<Error> setCategory(const std::string& category, const std::string& mode,
                                     uint64_t options);
    // The same, keeping the mode.
    std::optional<Error> setCategory(const std::string& category, uint64_t options);
    std::optional<Error> setMode(const std::string& mode);
    // Activating readies the audio system in the background (AudioPipeline::prepare), so that
    // the first playback does not wait for it.
    std::optional<Error> setActive(bool active, uint64_t options = 0);

    std::string category() const;
    std::string mode() const;
    uint64_t categoryOptions() const;
    bool isActive() const;

    float outputVolume() const;  // 0…1, observable as "outputVolume"
    AVAudioSessionRouteDescription currentRoute() const;
    // True while another application plays audio that a non-mixable category would silence.
    bool secondaryAudioShouldBeSilencedHint() const;
    std::vector<AVAudioSessionCall> journal() const;

    // The hardware side. Posts AVAudioSessionInterruptionNotification with the type and, for an
    // ended interruption, the options.
    void postInterruption(AVAudioSessionInterruptionType type, std::optional<uint64_t> options = std::nullopt);
    // Replaces the route and posts AVAudioSessionRouteChangeNotification with the reason and the
    // previous route (as a dictionary {"outputs": [{"portType", "portName", "UID"}]}).
    void changeRoute(AVAudioSessionRouteDescription route, AVAudioSessionRouteChangeReason reason);
    void setOutputVolume(float volume);
    void setSecondaryAudioShouldBeSilencedHint(bool hint);
    // While another party holds the audio and may not be interrupted (a call in progress),
    // activating a session that does not mix with others fails with
    // AVAudioSessionErrorCodeCannotInterruptOthers and leaves the session inactive.
    void setOthersCannotBeInterrupted(bool cannot);

    Value valueForKey(std::string_view key) const override;

    // Puts the session back to the state of a fresh process (tests).
    void resetForTesting();

private:
    AVAudioSession();
    // Applies a checked category (and mode, when given) and writes `call` to the journal.
    void applyCategory(const std::string& category, const std::optional<std::string>& mode, uint64_t options,
                       std::string call);
    bool refusesActivation() const;

    mutable std::mutex mutex_;
    std::string category_;
    std::string mode_;
    uint64_t options_ = 0;
    bool active_ = false;
    float outputVolume_ = 1.0f;
    AVAudioSessionRouteDescription route_;
    bool secondaryAudioHint_ = false;
    bool othersCannotBeInterrupted_ = false;
    std::vector<AVAudioSessionCall> journal_;
};

}  // namespace platform
