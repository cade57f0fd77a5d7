#pragma once
// The video state of one creative, as the creative reports it (playback, muted, time, duration,
// aspect ratio, what it allows), announced as SDK notifications on this controller, and the
// application's commands sent back to the creative as "pubVideoCmd" calls.
//
// Contract:
//  - Commands go to the creative asynchronously on the main queue and change no state: the
//    state changes when the creative reports back.
//  - Muted, current time and duration are guarded by the lock queue; the other fields are
//    written on the main thread and read from the application's threads, so they are atomic.

#include <atomic>
#include <memory>
#include <optional>

#include "ads/core/events/GADEventContext.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class GADVideoMetadataMonitor;
namespace platform {
class DispatchQueue;
}

inline constexpr const char* kGADVideoPlayDidNotification = "com.zivire.ad.action.video.play.did";
inline constexpr const char* kGADVideoPauseDidNotification = "com.zivire.ad.action.video.pause.did";
inline constexpr const char* kGADVideoEndedDidNotification = "com.zivire.ad.action.video.ended.did";
inline constexpr const char* kGADVideoMutedDidNotification = "com.zivire.ad.action.video.muted.did";
inline constexpr const char* kGADVideoUnmutedDidNotification = "com.zivire.ad.action.video.unmuted.did";

class GADAdVideoController : public platform::Object, public GADEventContextSource {
public:
    // `messageSource` (held weakly) is the creative's web ad view: the object its actions come
    // with, which runs the commands (GADJavascriptEvaluating) and gives the event context
    // (GADEventContextSource).
    static std::shared_ptr<GADAdVideoController> make(const std::shared_ptr<platform::Object>& messageSource);

    void play();
    void pause();
    void stop();
    void mute(bool muted);
    // The "video" object of the configuration's options; none sends nothing.
    void setInitialStateWithConfigurations(const std::optional<platform::Value::Dictionary>& configurations);

    void setVideoPlaybackState(int64_t state);
    int64_t videoPlaybackState() const { return videoPlaybackState_; }
    void setVideoMuted(bool muted);
    bool videoMuted() const { return videoMuted_; }
    void setIsMuted(bool muted);
    bool isMuted() const;
    void setCurrentTime(double seconds);
    double currentTime() const;
    void setDuration(double seconds);
    double duration() const;
    void setHasVideoContent(bool value) { hasVideoContent_ = value; }
    bool hasVideoContent() const { return hasVideoContent_; }
    void setAspectRatio(double value) { aspectRatio_ = value; }
    double aspectRatio() const { return aspectRatio_; }
    void setCustomControlsEnabled(bool value) { customControlsAllowed_ = value; }
    void setClickToExpandEnabled(bool value) { clickToExpandAllowed_ = value; }
    // Allowed by the creative and requested by the options.
    bool customControlsEnabled() const;
    // Only without custom controls.
    bool clickToExpandEnabled() const;
    // The creative's context, so that what this controller announces is placed under its ad.
    std::shared_ptr<GADEventContext> context() const override;

private:
    GADAdVideoController();
    void sendCommand(platform::Value::Dictionary command);
    void post(const char* name);
    std::shared_ptr<GADAdVideoController> self();

    std::weak_ptr<platform::Object> messageSource_;
    std::atomic<bool> customControlsRequested_ = false;
    std::atomic<bool> clickToExpandRequested_ = false;
    std::shared_ptr<GADVideoMetadataMonitor> metadataMonitor_;
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::atomic<bool> videoMuted_ = false;  // written on the lock queue
    std::atomic<bool> hasVideoContent_ = false;
    std::atomic<bool> customControlsAllowed_ = false;
    std::atomic<bool> clickToExpandAllowed_ = false;
    double currentTime_ = 0;  // lock queue
    double duration_ = 0;     // lock queue
    std::atomic<int64_t> videoPlaybackState_ = 0;
    std::atomic<double> aspectRatio_ = 0;
};
