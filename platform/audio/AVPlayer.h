#pragma once
// Plays one item at a time. play() and pause() set the rate (1 or 0); timeControlStatus says
// whether audio is really coming out: waitingToPlayAtSpecifiedRate while the item loads or
// buffers, playing once its audio renders, paused at rate 0. When the item fails the player
// stops asking for playback (rate 0, paused), so it never claims to play silence.
//
// Contract: main thread only (creation excepted). "rate" (a float) and "timeControlStatus" (an
// integer: 0 paused, 1 waiting, 2 playing) are key-value observable; observers run on the main
// thread. Replacing the current item stops the previous one from fetching.

#include <cstdint>
#include <memory>

#include "platform/foundation/Object.h"

namespace platform {

class AVPlayerItem;

enum class AVPlayerTimeControlStatus : int64_t { Paused = 0, WaitingToPlayAtSpecifiedRate = 1, Playing = 2 };

class AVPlayer : public Object {
public:
    static std::shared_ptr<AVPlayer> make(std::shared_ptr<AVPlayerItem> item = nullptr);
    ~AVPlayer() override;

    const std::shared_ptr<AVPlayerItem>& currentItem() const { return item_; }
    void replaceCurrentItem(std::shared_ptr<AVPlayerItem> item);

    void play();
    void pause();
    float rate() const { return rate_; }
    void setRate(float rate);
    AVPlayerTimeControlStatus timeControlStatus() const { return timeControlStatus_; }

    Value valueForKey(std::string_view key) const override;

private:
    friend class AVPlayerItem;
    AVPlayer() = default;
    void itemDidFail(AVPlayerItem& item);
    void itemRenderingDidChange(AVPlayerItem& item);
    void updateTimeControlStatus();

    std::shared_ptr<AVPlayerItem> item_;
    float rate_ = 0;
    AVPlayerTimeControlStatus timeControlStatus_ = AVPlayerTimeControlStatus::Paused;
};

}  // namespace platform
