#pragma once
// The audio signal "da": the output route as port codes and the output volume (both through the
// SDK's audio session, which may answer from its cache), whether other audio plays and, when the
// sound server answered, whether secondary audio should be silenced, all read when the object is
// made, and the application's own volume and mute read when the signal is written. Made on the
// main queue; its values never change afterwards.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/request/signals/GADSignal.h"

class GADSignalSource;

class GADDeviceAudioSignals : public GADSignal {
public:
    GADDeviceAudioSignals();

    // The "da" source on the main queue. With "audio_cache_time" above 0 one instance serves
    // every request until that many seconds have passed since it was made.
    static std::shared_ptr<GADSignalSource> signalSource();

    bool isOtherAudioPlaying() const { return isOtherAudioPlaying_; }
    // None when the hint could not be read.
    std::optional<bool> shouldSilenceAudioValue() const { return shouldSilenceAudioValue_; }
    float audioVolume() const { return audioVolume_; }
    const std::vector<std::string>& audioRoutePortNames() const { return audioRoutePortNames_; }

    void addSignalEntriesToMutableDictionary(platform::Value::Dictionary& dictionary) const override;

private:
    bool isOtherAudioPlaying_ = false;
    float audioVolume_ = 0;
    std::optional<bool> shouldSilenceAudioValue_;
    std::vector<std::string> audioRoutePortNames_;
};

// One code per output of the audio session's current route, in the route's order.
std::vector<std::string> GADAudioPortCodes();
// The minimum below it, the maximum above it, else the value.
float GADClampFloat(float value, float minimum, float maximum);
