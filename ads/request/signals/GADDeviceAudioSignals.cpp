/*
 * Captures the audio state for ad requests in two stages. The constructor reads other-audio
 * playback, output volume and route once, and the write step turns those stored values into
 * dictionary entries, adding the application's own volume and mute as they are at that moment. The
 * source's block runs on the main queue and, depending on a setting, makes a fresh snapshot for
 * each request or shares one between requests. A shared snapshot can therefore carry an earlier
 * route and volume beside current application values.
 */
#include "ads/request/signals/GADDeviceAudioSignals.h"

#include <map>

#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/signals/GADApplicationAudio.h"
#include "ads/request/signals/GADBlockSignalSource.h"
#include "ads/video/audio/GADAudioSession.h"
#include "platform/audio/AVAudioSession.h"
#include "platform/core/DispatchQueue.h"
#include "platform/system/DeviceSignals.h"

using platform::Value;

namespace {

const std::map<std::string, std::string>& portCodes() {
    // Allocated once and never freed, so lookups stay valid while static objects are destroyed at
    // exit.
    static const auto* codes = new std::map<std::string, std::string>{
        {platform::AVAudioSessionPortLineOut, "ruz_lo"},
        {platform::AVAudioSessionPortHeadphones, "ruz_h"},
        {platform::AVAudioSessionPortBluetoothA2DP, "ruz_ba2dp"},
        {"Receiver", "ruz_bir"},
        {platform::AVAudioSessionPortBuiltInSpeaker, "ruz_bis"},
        {"HDMI", "ruz_hdmi"},
        {platform::AVAudioSessionPortAirPlay, "ruz_ap"},
    };
    return *codes;
}

// Touched only on the main queue.
struct CachedAudioSignals {
    std::shared_ptr<const GADDeviceAudioSignals> signals;
    double madeAt = 0;
};

}  // namespace

std::vector<std::string> GADAudioPortCodes() {
    std::vector<std::string> codes;
    for (const auto& output : GADAudioSession::sharedInstance()->currentRoute().outputs) {
        const std::string type = output.portType.empty() ? "ruz_invalid" : output.portType;
        // The type wins over the name: a port of unlisted type named "HDMI" gives "ruz_hdmi". When
        // both lookups miss, the type itself is sent, which for an empty type is "ruz_invalid".
        auto byType = portCodes().find(type);
        auto byName = portCodes().find(output.portName);
        codes.push_back(byType != portCodes().end()   ? byType->second
                        : byName != portCodes().end() ? byName->second
                                                      : type);
    }
    return codes;
}

float GADClampFloat(float value, float minimum, float maximum) {
    if (value < minimum) return minimum;
    if (value > maximum) return maximum;
    return value;
}

GADDeviceAudioSignals::GADDeviceAudioSignals() {
    isOtherAudioPlaying_ = platform::DeviceSignals::otherAudioPlaying();
    audioVolume_ = GADAudioSession::sharedInstance()->outputVolume();
    // Another client's stream is what the hint stands for on this machine; without a sound server
    // that answers, nothing is known of it.
    if (platform::DeviceSignals::outputVolume()) shouldSilenceAudioValue_ = isOtherAudioPlaying_;
    audioRoutePortNames_ = GADAudioPortCodes();
}

void GADDeviceAudioSignals::addSignalEntriesToMutableDictionary(Value::Dictionary& dictionary) const {
    Value::Array ports;
    for (const auto& code : audioRoutePortNames_) ports.push_back(Value(code));
    const auto& application = GADApplicationAudio::sharedInstance();
    dictionary["ios_audio_ports"] = Value(std::move(ports));
    dictionary["ios_output_volume"] = Value(audioVolume_);
    dictionary["is_other_audio_playing"] = Value(isOtherAudioPlaying_ ? 1 : 0);
    // An application volume of 1.3 is written as 1 and one of -0.2 as 0, while the session's
    // volume above goes out as it was read.
    dictionary["ios_app_volume"] = Value(GADClampFloat(application.applicationVolume(), 0, 1));
    dictionary["ios_app_muted"] = Value(application.isApplicationMuted() ? 1 : 0);
    // The key is left out when the hint is unknown, so a missing key differs from 0.
    if (shouldSilenceAudioValue_) dictionary["should_silence_audio"] = Value(*shouldSilenceAudioValue_ ? 1 : 0);
}

std::shared_ptr<GADSignalSource> GADDeviceAudioSignals::signalSource() {
    return GADBlockSignalSource::make(platform::DispatchQueue::main(), []() -> std::shared_ptr<const GADSignal> {
        const double cacheTime = GADSettings::sharedInstance()->doubleForKey("audio_cache_time");
        if (cacheTime <= 0) return std::make_shared<GADDeviceAudioSignals>();
        static auto* cache = new CachedAudioSignals();
        const double now = GADSecondsSinceBoot();
        // With a cache time of 30 and a snapshot made at 100, requests before 130 share it and the
        // first one from 130 on replaces it. The setting is read on each call, so a new time also
        // applies to a snapshot already held.
        if (!cache->signals || now - cache->madeAt >= cacheTime) {
            cache->signals = std::make_shared<GADDeviceAudioSignals>();
            cache->madeAt = now;
        }
        return cache->signals;
    });
}
