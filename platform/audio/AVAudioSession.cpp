#include "platform/audio/AVAudioSession.h"

#include <algorithm>
#include <set>

#include "platform/audio/AudioPipeline.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {
namespace {

constexpr int64_t kParamError = -50;

AVAudioSessionRouteDescription defaultRoute() {
    return {{{AVAudioSessionPortBuiltInSpeaker, "Speaker", "Built-In Speaker"}}};
}

Value routeValue(const AVAudioSessionRouteDescription& route) {
    Value outputs = Value::array();
    for (const auto& port : route.outputs)
        outputs.push(Value::dictionary({{"portType", port.portType}, {"portName", port.portName}, {"UID", port.UID}}));
    return Value::dictionary({{"outputs", outputs}});
}

Error paramError(const std::string& what) {
    return Error(AVAudioSessionErrorDomain, kParamError,
                 {{kLocalizedDescriptionKey, Value("The operation couldn’t be completed. (OSStatus error -50.)")},
                  {kLocalizedFailureReasonErrorKey, Value(what)}});
}

}  // namespace

const std::shared_ptr<AVAudioSession>& AVAudioSession::sharedInstance() {
    static auto* session = new std::shared_ptr<AVAudioSession>(new AVAudioSession());
    return *session;
}

AVAudioSession::AVAudioSession() { resetForTesting(); }

void AVAudioSession::resetForTesting() {
    std::lock_guard lock(mutex_);
    category_ = AVAudioSessionCategorySoloAmbient;
    mode_ = AVAudioSessionModeDefault;
    options_ = 0;
    active_ = false;
    outputVolume_ = 1.0f;
    route_ = defaultRoute();
}

std::optional<Error> AVAudioSession::setCategory(const std::string& category, const std::string& mode,
                                                 uint64_t options) {
    static const std::set<std::string> categories{
        AVAudioSessionCategoryAmbient, AVAudioSessionCategorySoloAmbient, AVAudioSessionCategoryPlayback,
        AVAudioSessionCategoryRecord,  AVAudioSessionCategoryPlayAndRecord, AVAudioSessionCategoryMultiRoute};
    static const std::set<std::string> modes{AVAudioSessionModeDefault, AVAudioSessionModeMoviePlayback,
                                             AVAudioSessionModeSpokenAudio, AVAudioSessionModeVoiceChat,
                                             AVAudioSessionModeMeasurement};
    if (!categories.count(category)) return paramError("Unknown category " + category);
    if (!modes.count(mode)) return paramError("Unknown mode " + mode);

    const bool playAndRecord = category == AVAudioSessionCategoryPlayAndRecord;
    const bool mixable = playAndRecord || category == AVAudioSessionCategoryPlayback ||
                         category == AVAudioSessionCategoryMultiRoute;
    uint64_t allowed = 0;
    if (mixable)
        allowed |= AVAudioSessionCategoryOptionMixWithOthers | AVAudioSessionCategoryOptionDuckOthers |
                   AVAudioSessionCategoryOptionInterruptSpokenAudioAndMixWithOthers;
    if (playAndRecord || category == AVAudioSessionCategoryRecord)
        allowed |= AVAudioSessionCategoryOptionAllowBluetooth;
    if (playAndRecord)
        allowed |= AVAudioSessionCategoryOptionDefaultToSpeaker | AVAudioSessionCategoryOptionAllowBluetoothA2DP |
                   AVAudioSessionCategoryOptionAllowAirPlay |
                   AVAudioSessionCategoryOptionOverrideMutedMicrophoneInterruption;
    if (options & ~allowed) return paramError("Options not allowed for category " + category);

    std::lock_guard lock(mutex_);
    category_ = category;
    mode_ = mode;
    options_ = options;
    return std::nullopt;
}

std::optional<Error> AVAudioSession::setActive(bool active, uint64_t options) {
    if (options & ~static_cast<uint64_t>(AVAudioSessionSetActiveOptionNotifyOthersOnDeactivation))
        return paramError("Unknown activation options");
    if (active) AudioPipeline::prepare();
    std::lock_guard lock(mutex_);
    active_ = active;
    return std::nullopt;
}

std::string AVAudioSession::category() const {
    std::lock_guard lock(mutex_);
    return category_;
}

std::string AVAudioSession::mode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

uint64_t AVAudioSession::categoryOptions() const {
    std::lock_guard lock(mutex_);
    return options_;
}

bool AVAudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

float AVAudioSession::outputVolume() const {
    std::lock_guard lock(mutex_);
    return outputVolume_;
}

AVAudioSessionRouteDescription AVAudioSession::currentRoute() const {
    std::lock_guard lock(mutex_);
    return route_;
}

void AVAudioSession::postInterruption(AVAudioSessionInterruptionType type, std::optional<uint64_t> options) {
    Value::Dictionary info{{AVAudioSessionInterruptionTypeKey, Value(static_cast<uint64_t>(type))}};
    if (type == AVAudioSessionInterruptionType::Ended && options)
        info[AVAudioSessionInterruptionOptionKey] = Value(*options);
    NotificationCenter::defaultCenter()->post(AVAudioSessionInterruptionNotification, *this, std::move(info));
}

void AVAudioSession::changeRoute(AVAudioSessionRouteDescription route, AVAudioSessionRouteChangeReason reason) {
    AVAudioSessionRouteDescription previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(route_, std::move(route));
    }
    NotificationCenter::defaultCenter()->post(
        AVAudioSessionRouteChangeNotification, *this,
        {{AVAudioSessionRouteChangeReasonKey, Value(static_cast<uint64_t>(reason))},
         {AVAudioSessionRouteChangePreviousRouteKey, routeValue(previous)}});
}

void AVAudioSession::setOutputVolume(float volume) {
    volume = std::clamp(volume, 0.0f, 1.0f);
    willChangeValue("outputVolume");
    {
        std::lock_guard lock(mutex_);
        outputVolume_ = volume;
    }
    didChangeValue("outputVolume");
}

Value AVAudioSession::valueForKey(std::string_view key) const {
    if (key == "outputVolume") return Value(outputVolume());
    return Object::valueForKey(key);
}

}  // namespace platform
