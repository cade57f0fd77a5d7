/*
 * Runs one stream from request to failure. startLoading creates the source and its feed; an
 * accepted response builds the pipeline, whose events then set the status, the rendering flag and
 * the title. A long pause can drop all of this without changing the status, and the next play
 * starts over. Errors and the stream's end meet in fail, which is final: a failed item does not
 * load again. The pipeline's events hold the item weakly, so one that outlives it does nothing.
 */
#include "platform/audio/AVPlayerItem.h"

#include <algorithm>

#include "platform/audio/AVPlayer.h"
#include "platform/audio/AVPlayerItemMetadataOutput.h"
#include "platform/audio/AVURLAsset.h"
#include "platform/audio/AudioPipeline.h"
#include "platform/audio/ICYMetadataInterval.h"
#include "platform/audio/ItemFeed.h"
#include "platform/audio/StreamSource.h"
#include "platform/core/DispatchQueue.h"

namespace platform {
namespace {

Error itemError(int64_t code, const std::string& description) {
    return Error::withDescription(AVFoundationErrorDomain, code, description);
}

}  // namespace

std::shared_ptr<AVPlayerItem> AVPlayerItem::make(std::shared_ptr<AVURLAsset> asset) {
    return std::shared_ptr<AVPlayerItem>(new AVPlayerItem(std::move(asset)));
}

AVPlayerItem::AVPlayerItem(std::shared_ptr<AVURLAsset> asset) : asset_(std::move(asset)) {}

AVPlayerItem::~AVPlayerItem() { stopLoading(); }

void AVPlayerItem::addOutput(std::shared_ptr<AVPlayerItemMetadataOutput> output) {
    if (!output || std::find(outputs_.begin(), outputs_.end(), output) != outputs_.end()) return;
    outputs_.push_back(output);
    // The stream names each title once, so an output added later starts with the one playing.
    if (streamTitle_) output->streamTitleDidArrive(*streamTitle_);
}

void AVPlayerItem::removeOutput(const std::shared_ptr<AVPlayerItemMetadataOutput>& output) {
    outputs_.erase(std::remove(outputs_.begin(), outputs_.end(), output), outputs_.end());
}

Value AVPlayerItem::valueForKey(std::string_view key) const {
    if (key == "status") return Value(static_cast<int64_t>(status_));
    return Object::valueForKey(key);
}

void AVPlayerItem::attach(const std::shared_ptr<AVPlayer>& player, bool play) {
    player_ = player;
    wantsToPlay_ = play;
    if (status_ != AVPlayerItemStatus::Failed) startLoading();
}

void AVPlayerItem::detach() {
    // With the player reference cleared first, setRendering(false) below notifies nobody; the
    // player updates its own status after a replacement.
    player_.reset();
    wantsToPlay_ = false;
    stopLoading();
    setRendering(false);
}

void AVPlayerItem::setWantsToPlay(bool play) {
    wantsToPlay_ = play;
    if (feed_) feed_->setPaused(!play);
    if (status_ == AVPlayerItemStatus::Failed) return;
    // The stream was dropped during a long pause. startLoading requests it again, and the new
    // pipeline is told to play once the response is in.
    if (play && suspended_) {
        startLoading();
        return;
    }
    // Before the response there is no pipeline; feedDidReceiveResponse reads wantsToPlay_ when it
    // makes one.
    if (!pipeline_) return;
    if (play) {
        pipeline_->play();
    } else {
        pipeline_->pause();
        // The pipeline sends no event when it pauses on request, so the flag is cleared here.
        setRendering(false);
    }
}

void AVPlayerItem::startLoading() {
    stopLoading();
    suspended_ = false;
    finishError_.reset();
    auto self = std::static_pointer_cast<AVPlayerItem>(shared_from_this());
    source_ = asset_ ? makeStreamSource(asset_->URL(), {{"Icy-MetaData", "1"}}) : nullptr;
    if (!source_) {
        // Reported from the main queue like every other failure, never from inside the call
        // that made the player: its owner starts observing the status after that call.
        Error error = itemError(AVErrorContentIsUnavailable, "Cannot open " + (asset_ ? asset_->URL() : std::string()));
        std::weak_ptr<AVPlayerItem> weak = self;
        DispatchQueue::main()->async([weak, error] {
            if (auto item = weak.lock()) item->fail(error);
        });
        return;
    }
    feed_ = std::make_shared<ItemFeed>(self, source_);
    // Data may arrive before start returns, so the feed must be stored and know its paused state
    // first.
    feed_->setPaused(!wantsToPlay_);
    source_->start(feed_);
}

void AVPlayerItem::stopLoading() {
    // The source stops first, then the feed is detached from the raw pipeline pointer it was
    // given, and only then is the pipeline destroyed. In another order the feed could be left
    // pointing at a freed pipeline. The null checks let this run when nothing is loaded, as
    // startLoading and the destructor need.
    if (source_) source_->cancel();
    source_.reset();
    if (feed_) feed_->detach();
    feed_.reset();
    pipeline_.reset();
    streamTitle_.reset();
}

void AVPlayerItem::feedDidReceiveResponse(const StreamResponse& response) {
    if (response.statusCode < 200 || response.statusCode >= 300) {
        fail(itemError(AVErrorContentIsUnavailable,
                       "The server answered with HTTP status " + std::to_string(response.statusCode) + "."));
        return;
    }
    const auto metaint = response.header("icy-metaint");
    // A stream without a usable interval has no titles: every byte is audio.
    const size_t interval = metaint ? parseICYMetadataInterval(*metaint).value_or(0) : 0;
    std::weak_ptr<AVPlayerItem> weak = std::static_pointer_cast<AVPlayerItem>(shared_from_this());
    AudioPipeline::Events events;
    events.firstAudio = [weak] {
        auto self = weak.lock();
        // Only an unknown status moves on: after a reload the item is already ready to play, and a
        // failed one stays failed.
        if (self && self->status_ == AVPlayerItemStatus::Unknown) self->setStatus(AVPlayerItemStatus::ReadyToPlay);
    };
    events.playing = [weak] {
        // This event comes through the main loop, so a pause may overtake it; the check keeps a
        // paused item from counting as rendering.
        if (auto self = weak.lock(); self && self->wantsToPlay_) self->setRendering(true);
    };
    events.stalled = [weak] {
        if (auto self = weak.lock()) self->setRendering(false);
    };
    events.title = [weak](const std::string& title) {
        auto self = weak.lock();
        if (!self) return;
        self->streamTitle_ = title;
        const auto outputs = self->outputs_;
        for (const auto& output : outputs) output->streamTitleDidArrive(title);
    };
    events.endOfStream = [weak] {
        if (auto self = weak.lock()) self->pipelineDidEnd();
    };
    events.error = [weak](const Error& error) {
        if (auto self = weak.lock())
            self->fail(itemError(AVErrorFileFormatNotRecognized, "The stream could not be decoded: " +
                                                                     error.localizedDescription()));
    };
    // An interval above 0 puts an icydemux before the decoder to take the titles out of the audio;
    // 0 leaves it out.
    auto pipeline = AudioPipeline::make(interval, std::move(events));
    if (!pipeline) {
        fail(itemError(AVErrorUnknown, pipeline.error().localizedDescription()));
        return;
    }
    pipeline_ = std::move(pipeline.value());
    feed_->attach(pipeline_.get(), interval);
    if (wantsToPlay_) pipeline_->play();
}

void AVPlayerItem::feedDidFinish(const std::optional<Error>& error) {
    // Without a pipeline nothing is waiting to be played out, so the item fails at once.
    if (!pipeline_) {
        fail(error ? itemError(AVErrorContentIsUnavailable, error->localizedDescription())
                   : itemError(AVErrorContentIsUnavailable, "The stream ended before it began."));
        return;
    }
    // What was received still plays; the item fails when it has played out.
    finishError_ = error;
    feed_->finish();
}

void AVPlayerItem::feedExceededPausedLimit() {
    // Playback may have been asked for again before this report arrived; the stream is then kept.
    if (wantsToPlay_) return;
    stopLoading();
    suspended_ = true;
}

void AVPlayerItem::pipelineDidEnd() {
    fail(finishError_ ? itemError(AVErrorContentIsUnavailable,
                                  "The stream was interrupted: " + finishError_->localizedDescription())
                      : itemError(AVErrorContentIsUnavailable, "The stream ended."));
}

void AVPlayerItem::fail(Error error) {
    // The first failure wins, so error_ keeps the original cause.
    if (status_ == AVPlayerItemStatus::Failed) return;
    // Keep this item alive through the observers and the player's reaction.
    auto self = shared_from_this();
    stopLoading();
    // At rate 1 a playing player first turns to waiting here, then to paused when itemDidFail sets
    // its rate to 0. error_ is filled before the status changes, so an observer that sees failed
    // also finds the error.
    setRendering(false);
    error_ = std::move(error);
    setStatus(AVPlayerItemStatus::Failed);
    if (auto player = player_.lock()) player->itemDidFail(*this);
}

void AVPlayerItem::setStatus(AVPlayerItemStatus status) {
    if (status == status_) return;
    willChangeValue("status");
    status_ = status;
    didChangeValue("status");
}

void AVPlayerItem::setRendering(bool rendering) {
    if (rendering == rendering_) return;
    rendering_ = rendering;
    if (auto player = player_.lock()) player->itemRenderingDidChange(*this);
}

}  // namespace platform
