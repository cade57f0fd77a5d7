// The buffering and resource rules of GADVideoPlayer: which players keep their item while out of
// sight, how a stall waits for enough buffered media, the momentary pause the audio session asks
// for, and the application's activity. Main thread only.
#include <cmath>

#include "ads/core/settings/GADSettings.h"
#include "ads/video/config/GADVideoConfiguration.h"
#include "ads/core/dispatch/GADKeyValueObserverController.h"
#include "ads/video/player/GADVideoPlayer.h"
#include "platform/video/AVPlayerItem.h"

using platform::video::CMTimeGetSeconds;

int64_t& GADVideoPlayer::loadedCount() {
    static int64_t count = 0;
    return count;
}

int64_t GADVideoPlayer::loadedPlayerCount() { return loadedCount(); }

// The count rises only when the player held no item, so a repeated call changes nothing and each
// step up here is matched by the step down in optimizePlayerResources.
void GADVideoPlayer::reattachPlayersCurrentItem() {
    if (player_->currentItem()) return;
    ++loadedCount();
    player_->replaceCurrentItem(playerItem_);
}

// A player that is visible, still short of can-play-through or running keeps its item or gets it
// back. Otherwise it gives the item up only while the count is over the setting: with a setting of
// 2 and 3 loaded, one hidden player detaches, and the next sees 2 > 2 fail and keeps its item.
// playerItem_ still holds the detached item for a later reattachment.
void GADVideoPlayer::optimizePlayerResources() {
    if (isVisible_ || !canPlayThroughPosted_ || player_->rate() > 0) {
        reattachPlayersCurrentItem();
        return;
    }
    if (loadedCount() > GADSettings::sharedInstance()->integerForKey("video_max_loaded_player") &&
        player_->currentItem()) {
        player_->replaceCurrentItem(nullptr);
        --loadedCount();
    }
}

void GADVideoPlayer::playerVisibilityDidChange(bool visible) {
    if (visible == isVisible_) return;
    isVisible_ = visible;
    optimizePlayerResources();
}

void GADVideoPlayer::handlePlayerRateChange() {
    if (!isObservingPlayerRate_) return;
    const float rate = player_->rate();
    if (canPlayThroughPosted_) evaluateOnVideoEvent({{"event", rate != 0 ? "play" : "pause"}});
    // A zero rate while playing_ still holds is taken as a stall. The watch is set up before the
    // pause below, so a rate notice caused by that pause does not start a second one.
    if (rate == 0 && playing_ && !videoConfiguration_->enableAVPlayerPlaybackBuffering() &&
        !isObservingPlayerItemLoadedTimeRanges_ && appActive_) {
        observePlayerItemLoadedTimeRanges();
        player_->pause();
        return;
    }
    if (rate > 0) {
        hasPlaybackEnded_ = false;
        isObservingPlayerItemLoadedTimeRanges_ = false;
        loadedTimeRangesObserver_.reset();
    }
}

void GADVideoPlayer::observePlayerItemLoadedTimeRanges() {
    isObservingPlayerItemLoadedTimeRanges_ = true;
    std::weak_ptr<GADVideoPlayer> weak = self();
    // The player owns this observer, so the callback holds it weakly. The hop to the main queue
    // means an update can arrive after the watch was dropped, which is why the handler checks the
    // flag again.
    loadedTimeRangesObserver_ = std::make_unique<GADKeyValueObserverController>(playerItem_, "loadedTimeRanges", [weak] {
        platform::DispatchQueue::main()->async([weak] {
            if (auto strong = weak.lock()) strong->handlePlayerItemDurationLoadUpdate();
        });
    });
}

void GADVideoPlayer::handlePlayerItemDurationLoadUpdate() {
    if (!playing_ || player_->rate() > 0) {
        isObservingPlayerItemLoadedTimeRanges_ = false;
        loadedTimeRangesObserver_.reset();
        return;
    }
    if (!isObservingPlayerItemLoadedTimeRanges_) return;
    // The pause of an inactive application or of a momentary pause holds until its end, which
    // plays again.
    if (!appActive_ || numberOfBlocksMomentarilyPausedPlayer_ > 0) return;
    double bufferedAhead = 0;
    const auto& ranges = playerItem_->loadedTimeRanges();
    const auto current = playerItem_->currentTime();
    // Only the first range counts, and only if the playhead lies inside it. A range from 10 s
    // lasting 8 s with the playhead at 12 s gives 18 - 12 = 6 s ahead; a playhead at 9 s gives 0.
    if (!ranges.empty() && ranges.front().start.isValid() && ranges.front().duration.isValid() && current.isValid() &&
        ranges.front().duration.value != 0) {
        const double start = CMTimeGetSeconds(ranges.front().start);
        const double end = start + CMTimeGetSeconds(ranges.front().duration);
        const double now = CMTimeGetSeconds(current);
        if (start <= now && now < end) bufferedAhead = std::max(0.0, end - now);
    }
    const double threshold = hasPlaybackStalledAtLeastOnce_
                                 ? videoConfiguration_->bufferForPlaybackAfterRebufferTimeInterval()
                                 : videoConfiguration_->bufferForPlaybackTimeInterval();
    if (bufferedAhead >= threshold) {
        // Later waits use the after-rebuffer interval. The watch itself ends with the rate change
        // that follows, or with the next update.
        hasPlaybackStalledAtLeastOnce_ = true;
        player_->play();
    }
}

void GADVideoPlayer::momentarilyPauseAndExecuteBlock(std::function<void(std::function<void()> resume)> block) {
    if (!loaded_) {
        block([] {});
        return;
    }
    // Overlapping pauses are counted, so each block must call its resume exactly once. With two
    // blocks the first resume brings 2 down to 1 and returns; the second reaches 0 and may play.
    if (++numberOfBlocksMomentarilyPausedPlayer_ == 1) {
        // Cleared before the pause, or the creative would hear "pause" and handlePlayerRateChange
        // would take it for a stall.
        isObservingPlayerRate_ = false;
        player_->pause();
    }
    std::weak_ptr<GADVideoPlayer> weak = self();
    block([weak] {
        platform::runOnMainThread([weak] {
            auto strong = weak.lock();
            if (!strong) return;
            if (--strong->numberOfBlocksMomentarilyPausedPlayer_ != 0) return;
            // Watched again before the play, so that the creative hears it (it may have heard a
            // stall's "pause"); also when the creative paused meanwhile, for its next play.
            strong->isObservingPlayerRate_ = true;
            if (strong->playing_) strong->player_->play();
        });
    });
}

void GADVideoPlayer::applicationWillResignActive() {
    // Set before the pause so that the rate change is not treated as a stall. playing_ stays as it
    // was and tells applicationDidBecomeActive whether to play again.
    appActive_ = false;
    player_->pause();
}

void GADVideoPlayer::applicationDidBecomeActive() {
    appActive_ = true;
    if (playing_) player_->play();
}
