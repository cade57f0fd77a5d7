#pragma once
// Plays one video item at a time. play() and pause() set the rate (1 or 0); setRate plays at any
// positive speed (the picture and the sound both follow it). timeControlStatus
// says whether the video really moves: waitingToPlayAtSpecifiedRate while the item loads or its
// buffer is empty, playing otherwise, paused at rate 0. With automaticallyWaitsToMinimizeStalling
// (the default) a buffer that runs empty leaves the rate as it is and the player waits; without
// it the rate drops to 0 there. At the item's end the rate drops to 0 too. A failed item cannot
// play: the rate stays 0. Volume (0 to 1) and mute apply to the item's sound.
//
// Periodic time observers get the current time every interval of playing time, and also when
// the time jumps (a seek) and when the rate changes, on the queue given with them.
//
// Contract: main thread only (creation excepted). Key-value observable: "rate" (float),
// "status" (integer: 0 unknown, 1 ready, 2 failed), "timeControlStatus" (integer: 0 paused,
// 1 waiting, 2 playing), "muted", "volume", "currentItem"; observers run on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/ui/animation/CGImage.h"
#include "platform/video/CMTime.h"

namespace platform {
class Timer;
}

namespace platform::video {

class AVPlayerItem;
class AVPlayerLayer;

enum class AVPlayerStatus : int64_t { Unknown = 0, ReadyToPlay = 1, Failed = 2 };
enum class AVPlayerTimeControlStatus : int64_t { Paused = 0, WaitingToPlayAtSpecifiedRate = 1, Playing = 2 };

// Keeps a periodic time observer of one player; remove it with removeTimeObserver.
class AVPlayerTimeObserver;
using AVPlayerTimeObserverToken = std::shared_ptr<AVPlayerTimeObserver>;

class AVPlayer : public Object {
public:
    static std::shared_ptr<AVPlayer> make(std::shared_ptr<AVPlayerItem> item = nullptr);
    ~AVPlayer() override;

    const std::shared_ptr<AVPlayerItem>& currentItem() const { return item_; }
    void replaceCurrentItem(std::shared_ptr<AVPlayerItem> item);

    AVPlayerStatus status() const { return status_; }
    const std::optional<Error>& error() const { return error_; }

    void play();
    void pause();
    float rate() const { return rate_; }
    void setRate(float rate);
    AVPlayerTimeControlStatus timeControlStatus() const { return timeControlStatus_; }
    bool automaticallyWaitsToMinimizeStalling() const { return waitsToMinimizeStalling_; }
    void setAutomaticallyWaitsToMinimizeStalling(bool waits) { waitsToMinimizeStalling_ = waits; }

    bool isMuted() const { return muted_; }
    void setMuted(bool muted);
    float volume() const { return volume_; }
    // Clamped to 0…1.
    void setVolume(float volume);

    CMTime currentTime() const;
    void seekToTime(CMTime time, std::function<void(bool finished)> completion = nullptr);

    // An interval that is not positive is refused (null token).
    AVPlayerTimeObserverToken addPeriodicTimeObserverForInterval(CMTime interval, std::shared_ptr<DispatchQueue> queue,
                                                                 std::function<void(CMTime)> block);
    void removeTimeObserver(const AVPlayerTimeObserverToken& token);

    Value valueForKey(std::string_view key) const override;

private:
    friend class AVPlayerItem;
    friend class AVPlayerLayer;
    AVPlayer() = default;

    // From the current item.
    void itemStatusDidChange(AVPlayerItem& item);
    void itemBufferingDidChange(AVPlayerItem& item);
    void itemDidPlayToEnd(AVPlayerItem& item);
    void itemTimeDidJump(AVPlayerItem& item);
    void itemDidShowFrame(AVPlayerItem& item, const std::shared_ptr<const CGImage>& frame);
    // From layers showing this player.
    void addLayer(const std::shared_ptr<AVPlayerLayer>& layer);
    void removeLayer(const AVPlayerLayer* layer);

    void changeRate(float rate);
    bool timeControlStatusWouldPlay() const;
    void updateTimeControlStatus();
    void updateTicking();
    void notifyTimeObservers(bool onlyDue);

    std::shared_ptr<AVPlayerItem> item_;
    AVPlayerStatus status_ = AVPlayerStatus::Unknown;
    std::optional<Error> error_;
    float rate_ = 0;
    AVPlayerTimeControlStatus timeControlStatus_ = AVPlayerTimeControlStatus::Paused;
    bool waitsToMinimizeStalling_ = true;
    bool muted_ = false;
    float volume_ = 1;
    std::vector<AVPlayerTimeObserverToken> timeObservers_;
    std::vector<std::weak_ptr<AVPlayerLayer>> layers_;
    std::shared_ptr<Timer> ticker_;
};

}  // namespace platform::video
