/*
 * Answers all of an asset's keys from one load, kept as a single state under the mutex. The first
 * request moves the state to Loading and posts startProbe to the main thread; the probe's events,
 * or an item's pipeline, then end in learn or failLoading. Those two and cancelLoading settle the
 * state under the lock, release it, and call finishWaiters, which sends the completions to a
 * background queue and drops the probe. The probe itself is not guarded by the mutex, so it is
 * touched on the main thread.
 */
#include "platform/video/AVURLAsset.h"

#include <cmath>
#include <set>

#include "platform/core/DispatchQueue.h"
#include "platform/video/AVAssetResourceLoader.h"
#include "platform/video/MediaPipeline.h"
#include "platform/video/VideoErrors.h"

namespace platform::video {
namespace {

bool isAssetKey(const std::string& key) {
    static const std::set<std::string> keys{"duration", "tracks", "playable"};
    return keys.count(key) > 0;
}

}  // namespace

std::shared_ptr<AVURLAsset> AVURLAsset::make(platform::URL url) {
    return std::shared_ptr<AVURLAsset>(new AVURLAsset(std::move(url)));
}

std::shared_ptr<AVURLAsset> AVURLAsset::make(std::string_view url) {
    auto parsed = platform::URL::fromString(url);
    return parsed ? make(std::move(*parsed)) : nullptr;
}

AVURLAsset::AVURLAsset(platform::URL url) : url_(std::move(url)), resourceLoader_(AVAssetResourceLoader::make()) {}

AVURLAsset::~AVURLAsset() {
    // The probe belongs to the main thread; a last reference dropped elsewhere hands it there.
    if (probe_ && !DispatchQueue::isMainThread()) {
        // The unique_ptr is wrapped in a shared_ptr because a std::function needs a copyable
        // callable. The block holds the pipeline alone, not the asset, which is already being
        // destroyed.
        auto probe = std::make_shared<std::unique_ptr<MediaPipeline>>(std::move(probe_));
        DispatchQueue::main()->async([probe] { probe->reset(); });
    }
}

void AVURLAsset::loadValuesAsynchronouslyForKeys(std::vector<std::string>, std::function<void()> completion) {
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        // A settled state answers at once, even after a failure or a cancel: asking again does not
        // start a new probe.
        if (state_ == State::Loaded || state_ == State::Failed || state_ == State::Cancelled) {
            if (completion) DispatchQueue::global()->async(std::move(completion));
            return;
        }
        if (completion) waiters_.push_back(std::move(completion));
        // Read before the state is overwritten, so that only the first caller starts the probe;
        // later ones just join the waiters.
        start = state_ == State::NotLoaded;
        state_ = State::Loading;
    }
    if (!start) return;
    std::weak_ptr<AVURLAsset> weak = std::static_pointer_cast<AVURLAsset>(shared_from_this());
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->startProbe();
    });
}

void AVURLAsset::startProbe() {
    {
        std::lock_guard lock(mutex_);
        // Checked again because time passes between the post and this run: loading may have been
        // settled or an item may have begun reading. Two posts can also both arrive, and the
        // second must not replace a running probe.
        if (state_ != State::Loading || readingItems_ > 0 || probe_) return;
    }
    std::weak_ptr<AVURLAsset> weak = std::static_pointer_cast<AVURLAsset>(shared_from_this());
    MediaPipeline::Events events;
    // The asset owns the probe and the probe holds these handlers, so a strong capture would form
    // a cycle and keep both alive.
    events.ready = [weak](const MediaPipeline::Info& info) {
        auto self = weak.lock();
        if (!self) return;
        Facts facts;
        facts.duration = info.duration;
        if (info.hasVideo)
            facts.tracks.push_back({1, AVMediaTypeVideo, CGSize{double(info.width), double(info.height)},
                                    float(info.frameRate), float(info.dataRate)});
        // Audio gets 2 when it follows a video track and 1 when it is alone, so the numbers start
        // at 1 without a gap.
        if (info.hasAudio) facts.tracks.push_back({info.hasVideo ? 2 : 1, AVMediaTypeAudio, {}, 0, 0});
        self->learn(facts);
    };
    events.error = [weak](const Error& error) {
        if (auto self = weak.lock()) self->failLoading(error);
    };
    auto probe = MediaPipeline::make(*this, MediaPipeline::Purpose::Probe, std::move(events));
    if (!probe) {
        failLoading(probe.error());
        return;
    }
    probe_ = std::move(probe.value());
}

void AVURLAsset::learn(const Facts& facts) {
    {
        std::lock_guard lock(mutex_);
        // Failed is left out on purpose: facts that arrive after a failure turn it into Loaded and
        // clear the error. NotLoaded passes too, so an item can load the keys before anyone asks
        // for them.
        if (state_ == State::Loaded || state_ == State::Cancelled) return;
        state_ = State::Loaded;
        error_.reset();
        duration_ = facts.duration;
        tracks_.clear();
        for (const auto& track : facts.tracks) tracks_.push_back(AVAssetTrack::make(track));
    }
    finishWaiters();
}

void AVURLAsset::failLoading(const Error& error) {
    {
        std::lock_guard lock(mutex_);
        // The first outcome stands: a late error cannot undo loaded facts or replace an earlier
        // error.
        if (state_ == State::Loaded || state_ == State::Cancelled || state_ == State::Failed) return;
        state_ = State::Failed;
        error_ = error;
    }
    finishWaiters();
}

void AVURLAsset::cancelLoading() {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Loading) return;
        state_ = State::Cancelled;
    }
    finishWaiters();
}

void AVURLAsset::finishWaiters() {
    std::vector<std::function<void()>> waiters;
    {
        std::lock_guard lock(mutex_);
        // Swapping under the lock hands each completion to one caller, so none runs twice, and the
        // dispatch happens with the mutex free.
        waiters.swap(waiters_);
    }
    for (auto& waiter : waiters) DispatchQueue::global()->async(std::move(waiter));
    // The probe has served; it goes from the main thread, after the handler that got here. Until
    // then it is the asset's, so that an item starting to read stops it at once.
    std::weak_ptr<AVURLAsset> weak = std::static_pointer_cast<AVURLAsset>(shared_from_this());
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->probe_.reset();
    });
}

void AVURLAsset::itemStartedReading() {
    {
        std::lock_guard lock(mutex_);
        ++readingItems_;
    }
    // Loading stays in progress without the probe; the waiters are answered by the item's facts or
    // by a restarted probe.
    probe_.reset();
}

void AVURLAsset::itemStoppedReading() {
    bool restart = false;
    {
        std::lock_guard lock(mutex_);
        --readingItems_;
        // With two items reading, the first to stop leaves a count of 1 and nothing happens; the
        // second leaves 0 and restarts the probe if the keys are still loading.
        restart = readingItems_ == 0 && state_ == State::Loading;
    }
    if (!restart) return;
    // The item went before it learned anything: the keys still wait for an answer.
    std::weak_ptr<AVURLAsset> weak = std::static_pointer_cast<AVURLAsset>(shared_from_this());
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->startProbe();
    });
}

AVKeyValueStatus AVURLAsset::statusOfValueForKey(const std::string& key, Error* error) const {
    if (!isAssetKey(key)) {
        if (error) *error = videoError(AVErrorUnknown, "The key \"" + key + "\" is not a key of an asset.");
        return AVKeyValueStatus::Failed;
    }
    std::lock_guard lock(mutex_);
    switch (state_) {
        case State::NotLoaded: return AVKeyValueStatus::Unknown;
        case State::Loading: return AVKeyValueStatus::Loading;
        case State::Loaded: return AVKeyValueStatus::Loaded;
        case State::Cancelled: return AVKeyValueStatus::Cancelled;
        case State::Failed:
            // The caller's error is written only on failure; for the other states it keeps
            // whatever it held.
            if (error && error_) *error = *error_;
            return AVKeyValueStatus::Failed;
    }
    return AVKeyValueStatus::Unknown;
}

CMTime AVURLAsset::duration() const {
    std::lock_guard lock(mutex_);
    // An infinite or NaN duration is reported as invalid even when loaded, as it has no value in
    // seconds to convert.
    if (state_ != State::Loaded || !std::isfinite(duration_)) return kCMTimeInvalid;
    return CMTimeMakeWithSeconds(duration_, kCMTimeNanosecondScale);
}

std::vector<std::shared_ptr<AVAssetTrack>> AVURLAsset::tracks() const {
    std::lock_guard lock(mutex_);
    return tracks_;
}

std::vector<std::shared_ptr<AVAssetTrack>> AVURLAsset::tracksWithMediaType(const std::string& mediaType) const {
    std::vector<std::shared_ptr<AVAssetTrack>> found;
    // No lock is taken here: tracks() locks the mutex itself, which is not recursive, and returns
    // a copy to walk through.
    for (auto& track : tracks())
        if (track->mediaType() == mediaType) found.push_back(track);
    return found;
}

bool AVURLAsset::isPlayable() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Loaded && !tracks_.empty();
}

}  // namespace platform::video
