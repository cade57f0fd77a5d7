/*
 * Collects the application's and the device's audio state and passes it to a script context as one
 * function call. Both triggers, the volume notification and a direct request, go through
 * reportCurrentAudioState(), which moves to the main thread before anything is read. The monitor
 * must be owned by a shared pointer, which make() ensures, because the queued work refers back to
 * it weakly.
 */
#include "ads/measure/activeview/GADApplicationVolumeMonitor.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "ads/request/signals/GADDeviceAudioSignals.h"

std::shared_ptr<GADApplicationVolumeMonitor> GADApplicationVolumeMonitor::make(
    const std::shared_ptr<GADJavascriptEvaluating>& jsContext) {
    std::shared_ptr<GADApplicationVolumeMonitor> monitor(new GADApplicationVolumeMonitor());
    monitor->jsContext_ = jsContext;
    // The monitor owns the observer collection, so a block holding the monitor strongly would form
    // a cycle and keep it alive.
    std::weak_ptr<GADApplicationVolumeMonitor> weak = monitor;
    monitor->observers_.addObserverForName(kGADApplicationVolumeChangedNotification, GADObserverCollection::allObjects(),
                                           platform::OperationQueue::mainQueue(), [weak](const GADNotification&) {
                                               if (auto self = weak.lock()) self->reportCurrentAudioState();
                                           });
    return monitor;
}

void GADApplicationVolumeMonitor::reportCurrentAudioState() {
    std::weak_ptr<GADApplicationVolumeMonitor> weak = weak_from_this();
    // If the monitor is released before this block runs, the report is dropped.
    GADRunOnMainThread([weak] {
        if (auto self = weak.lock()) self->reportOnMainThread();
    });
}

void GADApplicationVolumeMonitor::reportOnMainThread() {
    // The context is locked first, so no audio state is gathered once the creative is gone; the
    // strong pointer then keeps it alive through the call.
    std::shared_ptr<GADJavascriptEvaluating> jsContext = jsContext_.lock();
    if (!jsContext) return;
    GADMobileAds& mobileAds = GADMobileAds::sharedInstance();
    GADDeviceAudioSignals audio;
    platform::Value::Array portNames;
    for (const std::string& name : audio.audioRoutePortNames()) portNames.emplace_back(name);
    platform::Value::Dictionary state{
        {"app_volume", platform::Value(mobileAds.applicationVolume())},
        {"app_muted", platform::Value(mobileAds.isApplicationMuted() ? 1 : 0)},
        {"device_volume", platform::Value(audio.audioVolume())},
        {"port_names", platform::Value(std::move(portNames))},
        {"is_other_audio_playing", platform::Value(audio.isOtherAudioPlaying() ? 1 : 0)},
    };
    // The key is present only when there is an answer: true sends 1, false sends 0, and no value
    // leaves the key out, so the script can tell "no" from "unknown".
    if (auto silence = audio.shouldSilenceAudioValue()) state["should_silence_audio"] = platform::Value(*silence ? 1 : 0);
    jsContext->asyncEvaluateFunction("volume", state);
}
