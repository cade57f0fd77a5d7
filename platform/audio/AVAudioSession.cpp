/*
 * Keeps the process-wide audio session's state behind one mutex and tells observers when parts of
 * it change. Category, mode and activation requests are checked first, and a refused one returns
 * an Error before any member or the journal is touched. An accepted request updates its members
 * and appends its journal entry under the same lock, so journal order matches the order of the
 * changes. Change callbacks and notifications run with the mutex released, because the getters
 * that observers may call lock it too.
 */
#include "platform/audio/AVAudioSession.h"

#include <algorithm>
#include <set>

#include "platform/audio/AudioPipeline.h"
#include "platform/core/DispatchQueue.h"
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

const std::set<std::string>& modes() {
    static const std::set<std::string> known{AVAudioSessionModeDefault, AVAudioSessionModeMoviePlayback,
                                             AVAudioSessionModeSpokenAudio, AVAudioSessionModeVoiceChat,
                                             AVAudioSessionModeMeasurement};
    return known;
}

// The description is the same for every refusal; only the failure reason, built from `what`, tells
// the caller which argument was rejected.
Error paramError(const std::string& what) {
    return Error(AVAudioSessionErrorDomain, kParamError,
                 {{kLocalizedDescriptionKey, Value("The operation couldn’t be completed. (OSStatus error -50.)")},
                  {kLocalizedFailureReasonErrorKey, Value(what)}});
}

}  // namespace

const std::shared_ptr<AVAudioSession>& AVAudioSession::sharedInstance() {
    // The heap-allocated pointer is never deleted, so the session is not destroyed at exit and
    // late users can still reach it. Initialising a function-local static is thread-safe, and
    // plain new is needed because std::make_shared cannot call the private constructor.
    static auto* session = new std::shared_ptr<AVAudioSession>(new AVAudioSession());
    return *session;
}

AVAudioSession::AVAudioSession() { resetForTesting(); }

// The constructor also runs this, so a new session and a reset one start from the same values.
// Members are set directly: key-value observers get no callback, and the journal ends up empty.
void AVAudioSession::resetForTesting() {
    std::lock_guard lock(mutex_);
    category_ = AVAudioSessionCategorySoloAmbient;
    mode_ = AVAudioSessionModeDefault;
    options_ = 0;
    active_ = false;
    outputVolume_ = 1.0f;
    route_ = defaultRoute();
    secondaryAudioHint_ = false;
    othersCannotBeInterrupted_ = false;
    journal_.clear();
}

namespace {

// The options `category` allows.
std::optional<Error> checkCategory(const std::string& category, uint64_t options) {
    static const std::set<std::string> categories{
        AVAudioSessionCategoryAmbient, AVAudioSessionCategorySoloAmbient, AVAudioSessionCategoryPlayback,
        AVAudioSessionCategoryRecord,  AVAudioSessionCategoryPlayAndRecord, AVAudioSessionCategoryMultiRoute};
    if (!categories.count(category)) return paramError("Unknown category " + category);

    const bool playAndRecord = category == AVAudioSessionCategoryPlayAndRecord;
    const bool mixable = playAndRecord || category == AVAudioSessionCategoryPlayback ||
                         category == AVAudioSessionCategoryMultiRoute || category == AVAudioSessionCategoryAmbient;
    // Builds the mask of permitted bits by adding up the groups. SoloAmbient matches none of them
    // and keeps 0, so it accepts no options at all; Ambient gets 0x1 | 0x2 | 0x11 = 0x13, Record
    // only 0x4, and PlayAndRecord, which is in every group, 0xFF.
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
    // Any bit outside the mask refuses the whole set. Ambient with 0x5 leaves 0x5 & ~0x13 = 0x4,
    // so the call fails instead of dropping the Bluetooth bit.
    if (options & ~allowed) return paramError("Options not allowed for category " + category);
    return std::nullopt;
}

}  // namespace

std::optional<Error> AVAudioSession::setCategory(const std::string& category, const std::string& mode,
                                                 uint64_t options) {
    // Both checks come before applyCategory, so a bad mode cannot leave a new category behind.
    // When both are wrong, the category error is the one returned.
    if (auto error = checkCategory(category, options)) return error;
    if (!modes().count(mode)) return paramError("Unknown mode " + mode);
    applyCategory(category, mode, options,
                  "setCategory:" + category + " mode:" + mode + " options:" + std::to_string(options));
    return std::nullopt;
}

std::optional<Error> AVAudioSession::setCategory(const std::string& category, uint64_t options) {
    if (auto error = checkCategory(category, options)) return error;
    // nullopt makes applyCategory leave mode_ as it is, which differs from passing the default
    // mode.
    applyCategory(category, std::nullopt, options, "setCategory:" + category + " withOptions:" + std::to_string(options));
    return std::nullopt;
}

std::optional<Error> AVAudioSession::setMode(const std::string& mode) {
    if (!modes().count(mode)) return paramError("Unknown mode " + mode);
    std::lock_guard lock(mutex_);
    mode_ = mode;
    journal_.push_back({"setMode:" + mode, DispatchQueue::isMainThread()});
    return std::nullopt;
}

void AVAudioSession::applyCategory(const std::string& category, const std::optional<std::string>& mode,
                                   uint64_t options, std::string call) {
    // The will/did pair brackets the change but stays outside the lock: reading "category" through
    // valueForKey locks mutex_, which is not recursive, so a read from inside these calls would
    // deadlock if it were held.
    willChangeValue("category");
    {
        std::lock_guard lock(mutex_);
        category_ = category;
        if (mode) mode_ = *mode;
        options_ = options;
        journal_.push_back({std::move(call), DispatchQueue::isMainThread()});
    }
    didChangeValue("category");
}

std::optional<Error> AVAudioSession::setActive(bool active, uint64_t options) {
    if (options & ~static_cast<uint64_t>(AVAudioSessionSetActiveOptionNotifyOthersOnDeactivation))
        return paramError("Unknown activation options");
    // refusesActivation locks mutex_ itself, so it must run before the lock below is taken. A
    // refusal returns here with active_ unchanged and no journal entry; deactivation is never
    // refused on this ground.
    if (active && refusesActivation())
        return Error(AVAudioSessionErrorDomain, AVAudioSessionErrorCodeCannotInterruptOthers,
                     {{kLocalizedDescriptionKey, Value("The operation couldn’t be completed. (OSStatus error 560557684.)")}});
    if (active) AudioPipeline::prepare();
    std::lock_guard lock(mutex_);
    active_ = active;
    journal_.push_back({std::string("setActive:") + (active ? "YES" : "NO") + " withOptions:" + std::to_string(options),
                        DispatchQueue::isMainThread()});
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
    // Options passed with a Began interruption are ignored, so observers find that key only for
    // Ended, and only when the caller supplied a value.
    if (type == AVAudioSessionInterruptionType::Ended && options)
        info[AVAudioSessionInterruptionOptionKey] = Value(*options);
    NotificationCenter::defaultCenter()->post(AVAudioSessionInterruptionNotification, *this, std::move(info));
}

void AVAudioSession::changeRoute(AVAudioSessionRouteDescription route, AVAudioSessionRouteChangeReason reason) {
    AVAudioSessionRouteDescription previous;
    {
        std::lock_guard lock(mutex_);
        // Swapping under one lock pairs each previous route with the one that replaced it. The
        // post follows after unlocking, so an observer can call currentRoute() and already get the
        // new route.
        previous = std::exchange(route_, std::move(route));
    }
    NotificationCenter::defaultCenter()->post(
        AVAudioSessionRouteChangeNotification, *this,
        {{AVAudioSessionRouteChangeReasonKey, Value(static_cast<uint64_t>(reason))},
         {AVAudioSessionRouteChangePreviousRouteKey, routeValue(previous)}});
}

void AVAudioSession::setOutputVolume(float volume) {
    // Out-of-range volumes are pulled to the nearest end, so 1.5 is stored as 1.0. The callbacks
    // run even if the stored value stays the same.
    volume = std::clamp(volume, 0.0f, 1.0f);
    willChangeValue("outputVolume");
    {
        std::lock_guard lock(mutex_);
        outputVolume_ = volume;
    }
    didChangeValue("outputVolume");
}

bool AVAudioSession::secondaryAudioShouldBeSilencedHint() const {
    std::lock_guard lock(mutex_);
    return secondaryAudioHint_;
}

void AVAudioSession::setSecondaryAudioShouldBeSilencedHint(bool hint) {
    std::lock_guard lock(mutex_);
    secondaryAudioHint_ = hint;
}

bool AVAudioSession::refusesActivation() const {
    std::lock_guard lock(mutex_);
    // InterruptSpokenAudioAndMixWithOthers is 0x11 and contains the MixWithOthers bit, so it
    // counts as mixing here: 0x11 & 0x1 = 1. DuckOthers alone, 0x2, does not. Ambient mixes
    // whatever its options.
    const bool mixes = category_ == AVAudioSessionCategoryAmbient || (options_ & AVAudioSessionCategoryOptionMixWithOthers);
    return othersCannotBeInterrupted_ && !mixes;
}

void AVAudioSession::setOthersCannotBeInterrupted(bool cannot) {
    std::lock_guard lock(mutex_);
    othersCannotBeInterrupted_ = cannot;
}

std::vector<AVAudioSessionCall> AVAudioSession::journal() const {
    std::lock_guard lock(mutex_);
    return journal_;
}

Value AVAudioSession::valueForKey(std::string_view key) const {
    // Both keys go through the locking getters, so this must not be called with mutex_ held. Other
    // keys, "mode" among them, are left to Object.
    if (key == "outputVolume") return Value(outputVolume());
    if (key == "category") return Value(category());
    return Object::valueForKey(key);
}

}  // namespace platform
