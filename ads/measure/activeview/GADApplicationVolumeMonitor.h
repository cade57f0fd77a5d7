#pragma once
// Tells a creative about the application's audio state: the script function "volume" with
// {"app_volume", "app_muted", "device_volume", "port_names", "is_other_audio_playing",
// "should_silence_audio"}, sent on the main thread whenever the application's volume or mute
// changes and whenever asked. The creative is held weakly.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"

class GADJavascriptEvaluating;

class GADApplicationVolumeMonitor : public std::enable_shared_from_this<GADApplicationVolumeMonitor> {
public:
    static std::shared_ptr<GADApplicationVolumeMonitor> make(const std::shared_ptr<GADJavascriptEvaluating>& jsContext);
    void reportCurrentAudioState();

private:
    GADApplicationVolumeMonitor() = default;
    void reportOnMainThread();

    std::weak_ptr<GADJavascriptEvaluating> jsContext_;
    GADObserverCollection observers_;
};
