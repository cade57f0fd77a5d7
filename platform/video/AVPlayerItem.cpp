/*
 * Connects an asset to a media pipeline while a player holds the item, and publishes what the
 * pipeline reports as observable values. attach creates the pipeline and detach destroys it, while
 * the position, volume, rate and last frame live in the item and outlast it. Pipeline events
 * update the item's fields first and then reach the player through a weak reference. A failure is
 * final for the item, and an end lasts until the next seek.
 */
#include "platform/video/AVPlayerItem.h"

#include <cmath>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/video/AVPlayer.h"
#include "platform/video/AVURLAsset.h"
#include "platform/video/MediaPipeline.h"
#include "platform/video/VideoErrors.h"

namespace platform::video {
namespace {

CMTime seconds(double value) { return CMTimeMakeWithSeconds(value, kCMTimeNanosecondScale); }

}  // namespace

std::shared_ptr<AVPlayerItem> AVPlayerItem::make(std::shared_ptr<AVURLAsset> asset) {
    return std::shared_ptr<AVPlayerItem>(new AVPlayerItem(std::move(asset)));
}

AVPlayerItem::AVPlayerItem(std::shared_ptr<AVURLAsset> asset) : asset_(std::move(asset)) {}

AVPlayerItem::~AVPlayerItem() = default;

// Notifies only when the value differs, with the field written between the two calls so that
// observers of the change read the new value.
template <typename T>
void AVPlayerItem::change(const char* key, T& field, T value) {
    if (field == value) return;
    willChangeValue(key);
    field = std::move(value);
    didChangeValue(key);
}

// Invalid until the pipeline has reported a finite duration.
CMTime AVPlayerItem::duration() const { return durationKnown_ ? seconds(duration_) : kCMTimeInvalid; }

// The resting time, saved by detach, stands in when there is no pipeline or its position is not
// finite.
CMTime AVPlayerItem::currentTime() const {
    if (!pipeline_) return seconds(restingTime_);
    const double position = pipeline_->position();
    return seconds(std::isfinite(position) ? position : restingTime_);
}

std::optional<AVPlayerItemAccessLog> AVPlayerItem::accessLog() const {
    if (!pipeline_) return std::nullopt;
    const auto buffering = pipeline_->buffering();
    AVPlayerItemAccessLogEvent event;
    event.URI = asset_ ? asset_->URL().absoluteString() : std::string();
    event.numberOfBytesTransferred = static_cast<int64_t>(buffering.transferred);
    event.numberOfDroppedVideoFrames = static_cast<int64_t>(pipeline_->droppedFrames());
    // Average bits per second over the whole resource: 5,000,000 bytes lasting 20 s give
    // 2,000,000. It is -1 when the length or the duration is unknown.
    event.indicatedBitrate = buffering.length && durationKnown_ && duration_ > 0 ? *buffering.length * 8.0 / duration_ : -1;
    return AVPlayerItemAccessLog{{event}};
}

void AVPlayerItem::seekToTime(CMTime time, std::function<void(bool)> completion) {
    const double target = CMTimeGetSeconds(time);
    // A refused seek reports false before this call returns, and the resting time stays as it was.
    if (!pipeline_ || status_ == AVPlayerItemStatus::Failed || !std::isfinite(target)) {
        if (completion) completion(false);
        return;
    }
    // Cleared so the item can play on and report its end again.
    ended_ = false;
    std::weak_ptr<AVPlayerItem> weak = std::static_pointer_cast<AVPlayerItem>(shared_from_this());
    pipeline_->seek(target, [weak, completion](bool finished) {
        // Buffer state is refreshed before the player hears of the jump. The completion runs even
        // if the item is gone by then.
        if (auto self = weak.lock()) {
            self->updateBuffering();
            if (auto player = self->player_.lock()) player->itemTimeDidJump(*self);
        }
        if (completion) completion(finished);
    });
}

void AVPlayerItem::attach(const std::shared_ptr<AVPlayer>& player, bool play) {
    player_ = player;
    wantsToPlay_ = play;
    // A failed item still records its player but gets no new pipeline, and an existing pipeline is
    // kept.
    if (status_ == AVPlayerItemStatus::Failed || pipeline_ || !asset_) return;
    // The item owns the pipeline that receives these callbacks, so they hold the item weakly to
    // avoid a cycle.
    std::weak_ptr<AVPlayerItem> weak = std::static_pointer_cast<AVPlayerItem>(shared_from_this());
    MediaPipeline::Events events;
    events.ready = [weak](const MediaPipeline::Info& info) {
        if (auto self = weak.lock())
            self->ready(info.duration, info.width, info.height, info.frameRate, info.dataRate, info.hasVideo, info.hasAudio);
    };
    events.frame = [weak](std::shared_ptr<const CGImage> frame) {
        if (auto self = weak.lock()) self->showFrame(std::move(frame));
    };
    events.bufferingChanged = [weak] {
        if (auto self = weak.lock()) self->updateBuffering();
    };
    events.endOfStream = [weak] {
        if (auto self = weak.lock()) self->didEnd();
    };
    events.error = [weak](const Error& error) {
        if (auto self = weak.lock()) self->fail(error);
    };
    // Before the pipeline asks for its first bytes.
    asset_->itemStartedReading();
    auto pipeline = MediaPipeline::make(*asset_, MediaPipeline::Purpose::Playback, std::move(events));
    if (!pipeline) {
        // Reported from the main queue like every other failure, never inside the call that
        // gave the item to a player: its owner observes the status after that call.
        DispatchQueue::main()->async([weak, error = pipeline.error()] {
            if (auto self = weak.lock()) self->fail(error);
        });
        // Balances itemStartedReading above, since detach does this only when a pipeline exists.
        asset_->itemStoppedReading();
        return;
    }
    pipeline_ = std::move(pipeline.value());
    // These may have been set while there was no pipeline, so the stored values are applied now.
    pipeline_->setVolume(volume_);
    pipeline_->setMuted(muted_);
    pipeline_->setRate(playbackRate_);
    // An item detached at 42 s resumes at 42 s in its next player; the seek is requested before
    // play.
    if (restingTime_ > 0) pipeline_->seek(restingTime_, nullptr);
    if (play) pipeline_->play();
}

// Status, duration, tracks and the last frame are kept, so only what described the pipeline's
// buffer is reset.
void AVPlayerItem::detach() {
    if (pipeline_) {
        // Read before the pipeline is destroyed, as the position cannot be had afterwards.
        const double position = pipeline_->position();
        if (std::isfinite(position)) restingTime_ = position;
    }
    player_.reset();
    wantsToPlay_ = false;
    if (pipeline_) {
        pipeline_.reset();
        asset_->itemStoppedReading();
    }
    change("playbackBufferFull", bufferFull_, false);
    change("playbackLikelyToKeepUp", likelyToKeepUp_, false);
    change("loadedTimeRanges", loadedTimeRanges_, {});
}

void AVPlayerItem::setWantsToPlay(bool play) {
    wantsToPlay_ = play;
    if (!pipeline_) return;
    // At its end an item stays there: playing on needs a seek first.
    if (play && !ended_) pipeline_->play();
    else pipeline_->pause();
}

void AVPlayerItem::setPlaybackRate(float rate) {
    // Written this way to reject NaN as well as 0. Pausing goes through setWantsToPlay, so the
    // last positive rate is kept.
    if (!(rate > 0)) return;
    playbackRate_ = rate;
    if (pipeline_) pipeline_->setRate(rate);
}

void AVPlayerItem::setVolume(float volume, bool muted) {
    volume_ = volume;
    muted_ = muted;
    if (pipeline_) {
        pipeline_->setVolume(volume);
        pipeline_->setMuted(muted);
    }
}

// Facts go to the asset first because the item's tracks are built from the asset's. Status changes
// after duration, tracks and size, so an observer that waits for ReadyToPlay can read them all.
void AVPlayerItem::ready(double duration, int width, int height, double frameRate, double dataRate, bool hasVideo,
                         bool hasAudio) {
    AVURLAsset::Facts facts;
    facts.duration = duration;
    if (hasVideo)
        facts.tracks.push_back({1, AVMediaTypeVideo, CGSize{double(width), double(height)}, float(frameRate), float(dataRate)});
    // Audio is track 2 beside video and track 1 on its own.
    if (hasAudio) facts.tracks.push_back({hasVideo ? 2 : 1, AVMediaTypeAudio, {}, 0, 0});
    asset_->learn(facts);
    // A duration that is not finite leaves it unknown, and no loaded time ranges are then
    // computed.
    if (std::isfinite(duration)) {
        willChangeValue("duration");
        duration_ = duration;
        durationKnown_ = true;
        didChangeValue("duration");
    }
    std::vector<AVPlayerItemTrack> tracks;
    for (auto& track : asset_->tracks()) tracks.push_back({track, true});
    willChangeValue("tracks");
    tracks_ = std::move(tracks);
    didChangeValue("tracks");
    if (hasVideo) change("presentationSize", presentationSize_, CGSize{double(width), double(height)});
    // Observers called below may release the last outside reference to the item.
    auto keep = shared_from_this();
    change("status", status_, AVPlayerItemStatus::ReadyToPlay);
    // After the status: a paused item whose bytes are all in hand hears of no later change.
    updateBuffering();
    // Called even when the status was already ReadyToPlay, as after a detach and a new attach,
    // because the new player still has to start its ticker.
    if (auto player = player_.lock()) player->itemStatusDidChange(*this);
}

// The first failure wins. The error is stored before the status changes so that status observers
// can read it; the pipeline is only paused and stays until detach.
void AVPlayerItem::fail(Error error) {
    if (status_ == AVPlayerItemStatus::Failed) return;
    auto keep = shared_from_this();
    if (pipeline_) pipeline_->pause();
    error_ = std::move(error);
    if (asset_) asset_->failLoading(*error_);
    change("status", status_, AVPlayerItemStatus::Failed);
    if (auto player = player_.lock()) player->itemStatusDidChange(*this);
}

void AVPlayerItem::didEnd() {
    // Repeated end events are ignored until a seek clears the mark.
    if (ended_) return;
    ended_ = true;
    auto keep = shared_from_this();
    NotificationCenter::defaultCenter()->post(AVPlayerItemDidPlayToEndTimeNotification, *this);
    if (auto player = player_.lock()) player->itemDidPlayToEnd(*this);
}

void AVPlayerItem::showFrame(std::shared_ptr<const CGImage> frame) {
    // Kept so that a layer or player joining later can show it at once.
    frame_ = std::move(frame);
    if (auto player = player_.lock()) player->itemDidShowFrame(*this, frame_);
}

void AVPlayerItem::setBufferStateForTesting(BufferStateForTesting state) {
    bufferStateForTesting_ = std::move(state);
    updateBuffering();
}

void AVPlayerItem::updateBuffering() {
    // While a test state is set, the pipeline's own figures are not consulted.
    if (bufferStateForTesting_) {
        const auto& state = *bufferStateForTesting_;
        publishBuffering(state.loadedTimeRanges, false, state.bufferEmpty, state.likelyToKeepUp);
        return;
    }
    if (!pipeline_) return;
    const auto b = pipeline_->buffering();
    const double now = CMTimeGetSeconds(currentTime());
    // Once every byte is in, an idle source is not a shortage.
    const bool starved = b.starved && !b.complete;
    std::vector<CMTimeRange> ranges;
    double end = 0;
    if (b.length && *b.length > 0 && durationKnown_ && duration_ > 0) {
        // Maps bytes to time in proportion: with 1000 bytes for 100 s, a read starting at 200 with
        // 300 received covers 20 s to 50 s. The min keeps both ends within the duration.
        const double start = std::min(1.0, double(b.readStart) / *b.length) * duration_;
        end = b.complete ? duration_ : std::min(1.0, double(b.readStart + b.received) / *b.length) * duration_;
        // Bytes do not map evenly onto time: a source that holds nothing counts nothing past now,
        // whatever the byte count says, or an owner waiting for the range to shrink waits forever.
        if ((starved || b.drained) && std::isfinite(now)) end = std::min(end, std::max(start, now));
        // An empty range is left out, so observers see no ranges at all.
        if (end > start) ranges.push_back(CMTimeRangeMake(seconds(start), seconds(end - start)));
    }
    const bool ready = status_ == AVPlayerItemStatus::ReadyToPlay;
    // Neither full nor likely to keep up is reported before the item is ready. If length or
    // duration is unknown, end stays 0, leaving no buffered time to count.
    publishBuffering(std::move(ranges), ready && (b.full || b.complete), starved,
                     ready && (b.complete || end - now >= kLikelyToKeepUpSeconds));
}

void AVPlayerItem::publishBuffering(std::vector<CMTimeRange> ranges, bool full, bool empty, bool likelyToKeepUp) {
    change("loadedTimeRanges", loadedTimeRanges_, std::move(ranges));
    change("playbackBufferFull", bufferFull_, full);
    change("playbackBufferEmpty", bufferEmpty_, empty);
    change("playbackLikelyToKeepUp", likelyToKeepUp_, likelyToKeepUp);
    // Told after all four values are set, because the player reads them back, and on every update
    // even when none of them changed.
    if (auto player = player_.lock()) player->itemBufferingDidChange(*this);
}

Value AVPlayerItem::valueForKey(std::string_view key) const {
    if (key == "status") return Value(static_cast<int64_t>(status_));
    // Seconds, or an empty value while the duration is unknown.
    if (key == "duration") return durationKnown_ ? Value(duration_) : Value();
    if (key == "playbackLikelyToKeepUp") return Value(likelyToKeepUp_);
    if (key == "playbackBufferEmpty") return Value(bufferEmpty_);
    if (key == "playbackBufferFull") return Value(bufferFull_);
    if (key == "presentationSize")
        return Value(Value::Dictionary{{"width", Value(presentationSize_.width)}, {"height", Value(presentationSize_.height)}});
    if (key == "loadedTimeRanges") {
        Value::Array ranges;
        for (const auto& range : loadedTimeRanges_)
            ranges.push_back(Value(Value::Dictionary{{"start", Value(CMTimeGetSeconds(range.start))},
                                                     {"duration", Value(CMTimeGetSeconds(range.duration))}}));
        return Value(std::move(ranges));
    }
    // Key-value readers get the number of tracks, not the tracks.
    if (key == "tracks") return Value(static_cast<int64_t>(tracks_.size()));
    return Object::valueForKey(key);
}

}  // namespace platform::video
