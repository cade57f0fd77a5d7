/*
 * Drives one item according to a rate, and turns the item's events into the player's own state,
 * time callbacks and layer pictures. Rate changes go through changeRate, which tells the item
 * whether to run and then recomputes the time control status and the ticker. The item reports back
 * through the item... methods, which ignore calls from an item that is no longer current. While
 * the rate is positive and the item is ready, a repeating timer refreshes the buffer state and
 * calls the observers that are due.
 */
#include "platform/video/AVPlayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/core/RunLoop.h"
#include "platform/video/AVPlayerItem.h"
#include "platform/video/AVPlayerLayer.h"

namespace platform::video {
namespace {

// How often a playing player looks at its time for its observers and its item's buffer.
constexpr double kTickInterval = 0.05;

}  // namespace

// Holds one periodic callback with its queue; the interval and nextDue are in seconds of the
// item's time, not of the clock.
class AVPlayerTimeObserver {
public:
    AVPlayerTimeObserver(double interval, std::shared_ptr<DispatchQueue> queue, std::function<void(CMTime)> block)
        : interval(interval), queue(std::move(queue)), block(std::move(block)) {}
    const double interval;
    const std::shared_ptr<DispatchQueue> queue;
    const std::function<void(CMTime)> block;
    double nextDue = 0;
    // Set by removeTimeObserver: calls already on their way are dropped.
    std::atomic<bool> removed{false};
};

std::shared_ptr<AVPlayer> AVPlayer::make(std::shared_ptr<AVPlayerItem> item) {
    std::shared_ptr<AVPlayer> player(new AVPlayer());
    // Done after the shared_ptr exists, because attaching the item uses shared_from_this.
    player->replaceCurrentItem(std::move(item));
    return player;
}

AVPlayer::~AVPlayer() {
    if (ticker_) ticker_->invalidate();
    // The item can outlive the player, so its pipeline is released here.
    if (item_) item_->detach();
}

void AVPlayer::replaceCurrentItem(std::shared_ptr<AVPlayerItem> item) {
    if (item == item_) return;
    willChangeValue("currentItem");
    if (item_) item_->detach();
    if (item) {
        // An item belongs to one player at a time. The previous owner lets go before attach below,
        // since its detach clears the item's player and pipeline.
        if (auto previous = item->player_.lock(); previous && previous.get() != this) previous->replaceCurrentItem(nullptr);
    }
    item_ = std::move(item);
    didChangeValue("currentItem");
    if (item_) {
        // Volume and rate are stored in the item first, because attach applies them to the
        // pipeline it creates.
        item_->setVolume(volume_, muted_);
        if (rate_ > 0) item_->setPlaybackRate(rate_);
        item_->attach(std::static_pointer_cast<AVPlayer>(shared_from_this()), rate_ > 0);
        // attach returns early for an item that has already failed and no event would follow, so
        // the rate is dropped here.
        if (item_->status() == AVPlayerItemStatus::Failed) changeRate(0);
    }
    // The layers show the new item's picture, or none.
    const auto frame = item_ ? item_->currentFrame() : nullptr;
    for (auto& weak : layers_)
        if (auto layer = weak.lock()) layer->showFrame(frame);
    updateTimeControlStatus();
    updateTicking();
    notifyTimeObservers(false);
}

void AVPlayer::play() { setRate(1); }

void AVPlayer::pause() { setRate(0); }

void AVPlayer::setRate(float rate) {
    // NaN, infinite and negative rates all become 0, that is, a pause.
    if (!std::isfinite(rate) || rate < 0) rate = 0;
    // A failed item cannot play: the player stays paused rather than pretend.
    if (rate > 0 && item_ && item_->status() == AVPlayerItemStatus::Failed) rate = 0;
    changeRate(rate);
}

// The item is told again even when the rate is unchanged, while the rate's notifications and the
// observers' calls go out only on a real change.
void AVPlayer::changeRate(float rate) {
    const bool changed = rate != rate_;
    if (changed) {
        willChangeValue("rate");
        rate_ = rate;
        didChangeValue("rate");
    }
    if (item_) {
        if (rate_ > 0) item_->setPlaybackRate(rate_);
        item_->setWantsToPlay(rate_ > 0 && timeControlStatusWouldPlay());
    }
    updateTimeControlStatus();
    updateTicking();
    if (changed) notifyTimeObservers(false);
}

bool AVPlayer::timeControlStatusWouldPlay() const {
    // A player that waits for its buffer holds the pipeline until the buffer keeps up again.
    return !(item_ && item_->isPlaybackBufferEmpty() && waitsToMinimizeStalling_);
}

void AVPlayer::setMuted(bool muted) {
    if (muted != muted_) {
        willChangeValue("muted");
        muted_ = muted;
        didChangeValue("muted");
    }
    if (item_) item_->setVolume(volume_, muted_);
}

void AVPlayer::setVolume(float volume) {
    // A volume of 1.7 becomes 1; NaN or infinity keeps the present one.
    volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : volume_;
    if (volume != volume_) {
        willChangeValue("volume");
        volume_ = volume;
        didChangeValue("volume");
    }
    if (item_) item_->setVolume(volume_, muted_);
}

CMTime AVPlayer::currentTime() const { return item_ ? item_->currentTime() : kCMTimeZero; }

void AVPlayer::seekToTime(CMTime time, std::function<void(bool)> completion) {
    if (!item_) {
        if (completion) completion(false);
        return;
    }
    // The seek clears the item's ended mark, so it has to come before setWantsToPlay, which would
    // otherwise leave the pipeline paused.
    item_->seekToTime(time, std::move(completion));
    // Leaving the end behind: playing goes on from the new time.
    if (rate_ > 0) item_->setWantsToPlay(true);
}

AVPlayerTimeObserverToken AVPlayer::addPeriodicTimeObserverForInterval(CMTime interval, std::shared_ptr<DispatchQueue> queue,
                                                                      std::function<void(CMTime)> block) {
    const double seconds = CMTimeGetSeconds(interval);
    if (!std::isfinite(seconds) || seconds <= 0 || !block) return nullptr;
    auto observer = std::make_shared<AVPlayerTimeObserver>(seconds, queue ? queue : DispatchQueue::main(), std::move(block));
    const double now = CMTimeGetSeconds(currentTime());
    // The next multiple of the interval after now: with 0.5 s at time 1.2, floor(2.4) + 1 is 3, so
    // the first call is due at 1.5.
    observer->nextDue = (std::floor(now / seconds) + 1) * seconds;
    timeObservers_.push_back(observer);
    updateTicking();
    return observer;
}

void AVPlayer::removeTimeObserver(const AVPlayerTimeObserverToken& token) {
    if (token) token->removed = true;
    timeObservers_.erase(std::remove(timeObservers_.begin(), timeObservers_.end(), token), timeObservers_.end());
    updateTicking();
}

// With onlyDue false every observer is called, whatever its due time. Due times are recomputed
// from the present time, so after a seek from 10 back to 3 a one-second observer is next due at 4,
// not 11.
void AVPlayer::notifyTimeObservers(bool onlyDue) {
    if (timeObservers_.empty()) return;
    const CMTime time = currentTime();
    const double now = CMTimeGetSeconds(time);
    if (!std::isfinite(now)) return;
    // The loop runs over a copy, so changes to the list cannot disturb it.
    const auto observers = timeObservers_;
    for (const auto& observer : observers) {
        if (onlyDue && now + 1e-6 < observer->nextDue) continue;
        // The tolerance matches the test above. At 1.4999999 with an interval of 0.5 the mark at
        // 1.5 counts as reached and the next is 2.0; without it floor would give 2 and 1.5 would
        // fire again. Marks skipped between two ticks yield one call.
        observer->nextDue = (std::floor(now / observer->interval + 1e-6) + 1) * observer->interval;
        std::weak_ptr<AVPlayerTimeObserver> weak = observer;
        observer->queue->async([weak, time] {
            if (auto live = weak.lock(); live && !live->removed) live->block(time);
        });
    }
}

void AVPlayer::updateTicking() {
    const bool tick = rate_ > 0 && item_ && item_->status() == AVPlayerItemStatus::ReadyToPlay;
    // The ticker exists exactly while it should run, so this can be called after any change
    // without restarting the timer.
    if (tick == static_cast<bool>(ticker_)) return;
    if (!tick) {
        ticker_->invalidate();
        ticker_.reset();
        return;
    }
    // The player owns the timer, so a strong capture would keep both alive.
    std::weak_ptr<AVPlayer> weak = std::static_pointer_cast<AVPlayer>(shared_from_this());
    ticker_ = Timer::scheduled(kTickInterval, true, [weak](Timer&) {
        auto self = weak.lock();
        if (!self) return;
        if (self->item_) self->item_->updateBuffering();
        self->notifyTimeObservers(true);
    });
}

// A positive rate without an item, or with one that is still loading, counts as waiting.
void AVPlayer::updateTimeControlStatus() {
    AVPlayerTimeControlStatus status = AVPlayerTimeControlStatus::Paused;
    if (rate_ > 0) {
        const bool moving = item_ && item_->status() == AVPlayerItemStatus::ReadyToPlay && !item_->isPlaybackBufferEmpty();
        status = moving ? AVPlayerTimeControlStatus::Playing : AVPlayerTimeControlStatus::WaitingToPlayAtSpecifiedRate;
    }
    if (status == timeControlStatus_) return;
    willChangeValue("timeControlStatus");
    timeControlStatus_ = status;
    didChangeValue("timeControlStatus");
}

void AVPlayer::itemStatusDidChange(AVPlayerItem& item) {
    if (&item != item_.get()) return;
    // Observers run inside this call and may drop the last outside reference to the player.
    auto keep = shared_from_this();
    if (item.status() == AVPlayerItemStatus::ReadyToPlay && status_ == AVPlayerStatus::Unknown) {
        willChangeValue("status");
        status_ = AVPlayerStatus::ReadyToPlay;
        didChangeValue("status");
    }
    if (item.status() == AVPlayerItemStatus::Failed) changeRate(0);
    updateTimeControlStatus();
    updateTicking();
}

void AVPlayer::itemBufferingDidChange(AVPlayerItem& item) {
    if (&item != item_.get()) return;
    // Without waiting, an empty buffer acts as a pause: the rate falls to 0 and does not recover
    // by itself.
    if (rate_ > 0 && item.isPlaybackBufferEmpty() && !waitsToMinimizeStalling_) {
        changeRate(0);
        return;
    }
    if (rate_ > 0) item.setWantsToPlay(timeControlStatusWouldPlay() || item.isPlaybackLikelyToKeepUp());
    updateTimeControlStatus();
}

void AVPlayer::itemDidPlayToEnd(AVPlayerItem& item) {
    if (&item != item_.get()) return;
    // Observers get the end time here even if the rate is already 0, in which case changeRate
    // sends nothing.
    notifyTimeObservers(false);
    changeRate(0);
}

void AVPlayer::itemTimeDidJump(AVPlayerItem& item) {
    if (&item == item_.get()) notifyTimeObservers(false);
}

void AVPlayer::itemDidShowFrame(AVPlayerItem& item, const std::shared_ptr<const CGImage>& frame) {
    if (&item != item_.get()) return;
    layers_.erase(std::remove_if(layers_.begin(), layers_.end(), [](auto& weak) { return weak.expired(); }), layers_.end());
    // Expired layers are pruned first; the copy keeps the loop valid if showing a frame adds or
    // removes a layer.
    const auto layers = layers_;
    for (auto& weak : layers)
        if (auto layer = weak.lock()) layer->showFrame(frame);
}

void AVPlayer::addLayer(const std::shared_ptr<AVPlayerLayer>& layer) {
    layers_.push_back(layer);
    // A paused item may produce no new frame, so the layer gets the last one at once.
    layer->showFrame(item_ ? item_->currentFrame() : nullptr);
}

void AVPlayer::removeLayer(const AVPlayerLayer* layer) {
    layers_.erase(std::remove_if(layers_.begin(), layers_.end(),
                                 [layer](auto& weak) {
                                     auto live = weak.lock();
                                     // Expired entries go too, which also covers a layer whose
                                     // last reference is already gone and can no longer be locked.
                                     return !live || live.get() == layer;
                                 }),
                  layers_.end());
}

Value AVPlayer::valueForKey(std::string_view key) const {
    if (key == "rate") return Value(rate_);
    if (key == "status") return Value(static_cast<int64_t>(status_));
    if (key == "timeControlStatus") return Value(static_cast<int64_t>(timeControlStatus_));
    if (key == "muted") return Value(muted_);
    if (key == "volume") return Value(volume_);
    // Gives only whether there is an item, not the item itself.
    if (key == "currentItem") return item_ ? Value(true) : Value();
    return Object::valueForKey(key);
}

}  // namespace platform::video
