/*
 * Turns a requested rate and the current item's state into the status that observers see. Requests
 * go down to the item through attach and setWantsToPlay; the item answers through itemDidFail and
 * itemRenderingDidChange. These paths end in updateTimeControlStatus, which derives the status
 * from rate_ and the item's rendering. The player owns its item, while the item refers back
 * weakly.
 */
#include "platform/audio/AVPlayer.h"

#include "platform/audio/AVPlayerItem.h"
#include "platform/audio/MPNowPlayingInfoCenter.h"

namespace platform {

std::shared_ptr<AVPlayer> AVPlayer::make(std::shared_ptr<AVPlayerItem> item) {
    std::shared_ptr<AVPlayer> player(new AVPlayer());
    player->replaceCurrentItem(std::move(item));
    return player;
}

AVPlayer::~AVPlayer() {
    // The item's weak reference has expired by now, so detach cannot call back and the status
    // tested below is still the last one reported.
    if (item_) item_->detach();
    if (timeControlStatus_ == AVPlayerTimeControlStatus::Playing)
        MPNowPlayingInfoCenter::defaultCenter()->playerActivityDidChange(false);
}

void AVPlayer::replaceCurrentItem(std::shared_ptr<AVPlayerItem> item) {
    if (item == item_) return;
    if (item_) item_->detach();
    if (item) {
        // An item has one player: taking it from another leaves that player without an item, and
        // waiting if its rate is above 0.
        if (auto previous = item->player_.lock(); previous && previous.get() != this) previous->replaceCurrentItem(nullptr);
    }
    item_ = std::move(item);
    if (item_) {
        item_->attach(std::static_pointer_cast<AVPlayer>(shared_from_this()), rate_ > 0);
    }
    updateTimeControlStatus();
}

void AVPlayer::play() { setRate(1); }

void AVPlayer::pause() { setRate(0); }

void AVPlayer::setRate(float rate) {
    if (rate < 0) rate = 0;
    // A failed item cannot play: the player stays paused rather than pretend.
    if (rate > 0 && item_ && item_->status() == AVPlayerItemStatus::Failed) rate = 0;
    if (rate != rate_) {
        willChangeValue("rate");
        rate_ = rate;
        didChangeValue("rate");
    }
    // The item hears only whether to play, so rates 0.5 and 2 are alike to it.
    if (item_) item_->setWantsToPlay(rate_ > 0);
    updateTimeControlStatus();
}

void AVPlayer::itemDidFail(AVPlayerItem& item) {
    if (&item != item_.get()) return;
    if (rate_ != 0) {
        willChangeValue("rate");
        rate_ = 0;
        didChangeValue("rate");
    }
    updateTimeControlStatus();
}

void AVPlayer::itemRenderingDidChange(AVPlayerItem& item) {
    if (&item == item_.get()) updateTimeControlStatus();
}

void AVPlayer::updateTimeControlStatus() {
    AVPlayerTimeControlStatus status = AVPlayerTimeControlStatus::Paused;
    if (rate_ > 0)
        status = item_ && item_->isRendering() ? AVPlayerTimeControlStatus::Playing
                                               : AVPlayerTimeControlStatus::WaitingToPlayAtSpecifiedRate;
    if (status == timeControlStatus_) return;
    const bool wasPlaying = timeControlStatus_ == AVPlayerTimeControlStatus::Playing;
    willChangeValue("timeControlStatus");
    timeControlStatus_ = status;
    didChangeValue("timeControlStatus");
    const bool playing = status == AVPlayerTimeControlStatus::Playing;
    // Waiting to playing reports true and playing to paused reports false; waiting to paused
    // reports nothing, as neither is playing.
    if (playing != wasPlaying) MPNowPlayingInfoCenter::defaultCenter()->playerActivityDidChange(playing);
}

Value AVPlayer::valueForKey(std::string_view key) const {
    if (key == "rate") return Value(rate_);
    if (key == "timeControlStatus") return Value(static_cast<int64_t>(timeControlStatus_));
    return Object::valueForKey(key);
}

}  // namespace platform
