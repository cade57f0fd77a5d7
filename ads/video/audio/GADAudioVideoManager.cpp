/*
 * Turns player reports into updates of three sets of player IDs, and turns their moves between
 * empty and non-empty into delegate calls and audio session changes. A player announces a change
 * through playerWillChangeState and waits for the completion, then confirms it through
 * playerDidChangeState. The first step can only add a playing player early; pausing takes a player
 * out in the second step or in playerWillDealloc. The sets stay nested, since user-initiated sound
 * is recorded only with sound, and sound only with video.
 */
#include "ads/video/audio/GADAudioVideoManager.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/video/audio/GADAudioSession.h"

using Method = GADAudioVideoManagerDelegate::Method;

// Uses new because make_shared cannot reach the private constructor. The manager has to be owned
// by a shared_ptr, since the entry points call shared_from_this.
std::shared_ptr<GADAudioVideoManager> GADAudioVideoManager::make() {
    return std::shared_ptr<GADAudioVideoManager>(new GADAudioVideoManager());
}

void GADAudioVideoManager::setAudioSessionIsApplicationManaged(bool managed) {
    GADLogPublicAPICall("-[GADAudioVideoManager setAudioSessionIsApplicationManaged:]", nullptr);
    // Read again at each later state change; setting it does not by itself alter the session mode
    // already applied.
    audioSessionIsApplicationManaged_ = managed;
    if (managed) GADAudioSession::sharedInstance()->clearCachedState();
}

void GADAudioVideoManager::setDelegate(std::weak_ptr<GADAudioVideoManagerDelegate> delegate) {
    // The weak capture keeps a pending delegate change from prolonging the manager's life; if the
    // manager is gone by then, the change is dropped.
    platform::runOnMainThread([weak = weak_from_this(), delegate = std::move(delegate)] {
        if (auto self = weak.lock()) self->delegate_ = delegate;
    });
}

std::shared_ptr<GADAudioVideoManagerDelegate> GADAudioVideoManager::delegate() const { return delegate_.lock(); }

void GADAudioVideoManager::playerWillChangeState(const std::shared_ptr<GADAudioVideoPlayer>& player, bool playing,
                                                 bool muted, bool userInitiated,
                                                 std::shared_ptr<platform::DispatchQueue> queue,
                                                 std::function<void()> completion) {
    platform::DispatchQueue::main()->async([self = shared_from_this(), player, playing, muted, userInitiated,
                                            queue = std::move(queue), completion = std::move(completion)] {
        // Refreshes the weak map entry on every report, so that
        // updateAudioSessionAfterAllVideoStopPlayingSound can get from a counted ID back to its
        // player.
        self->playerIDsToPlayer_[player->playerID()] = player;
        self->willChange(player->playerID(), playing, muted, userInitiated, queue, completion);
    });
}

void GADAudioVideoManager::playerDidChangeState(const std::shared_ptr<GADAudioVideoPlayer>& player, bool playing,
                                                bool muted, bool userInitiated) {
    platform::DispatchQueue::main()->async([self = shared_from_this(), player, playing, muted, userInitiated] {
        self->playerIDsToPlayer_[player->playerID()] = player;
        self->didChange(player->playerID(), playing, muted, userInitiated);
    });
}

// Takes the ID by itself because a player being destroyed can no longer be captured as a
// shared_ptr; the task owns a copy of the string.
void GADAudioVideoManager::playerWillDealloc(const std::string& playerID) {
    platform::DispatchQueue::main()->async([self = shared_from_this(), playerID] {
        self->playerIDsToPlayer_.erase(playerID);
        self->didChange(playerID, false, true, false);
    });
}

void GADAudioVideoManager::willChange(const std::string& playerID, bool playing, bool muted, bool userInitiated,
                                      const std::shared_ptr<platform::DispatchQueue>& queue,
                                      std::function<void()> completion) {
    // An empty completion is allowed, but a completion needs a non-null queue.
    auto runCompletion = [queue, completion] {
        if (completion) queue->async(completion);
    };
    // Sizes from before this change, so a zero below means that this player is the first of its
    // kind.
    const size_t videos = playerIDsPlayingVideo_.size();
    const size_t sounds = playerIDsPlayingSound_.size();
    const size_t userSounds = playerIDsPlayingUserInitiatedSound_.size();
    // Example: with one muted video counted, a second muted one does not matter and completes at
    // once, while a second one with sound does (sounds is 0). A change to paused never matters.
    // When it does not matter the sets stay untouched, and didChange records the player later.
    const bool matters =
        playing && (videos == 0 || (sounds == 0 && !muted) || (userSounds == 0 && userInitiated && !muted));
    if (!matters) {
        runCompletion();
        return;
    }
    playerIDsPlayingVideo_.insert(playerID);
    if (muted) {
        playerIDsPlayingSound_.erase(playerID);
        playerIDsPlayingUserInitiatedSound_.erase(playerID);
    } else {
        playerIDsPlayingSound_.insert(playerID);
        if (userInitiated) playerIDsPlayingUserInitiatedSound_.insert(playerID);
    }
    if (videos == 0) tellDelegate(Method::WillPlayVideo);
    if (sounds == 0 && !muted) tellDelegate(Method::WillPlayAudio);
    // Read after the delegate calls, so a delegate that takes over the session inside one of them
    // is already respected for this change.
    if (audioSessionIsApplicationManaged_) {
        runCompletion();
        return;
    }
    // muted can be true here only if no video was counted before, and then no sound was either, so
    // this cannot make the session mixable under a player with sound. The error is ignored so that
    // a failed session change does not hold up playback.
    GADAudioSession::sharedInstance()->setMixable(muted, queue, [completion](const std::optional<platform::Error>&) {
        if (completion) completion();
    });
}

void GADAudioVideoManager::didChange(const std::string& playerID, bool playing, bool muted, bool userInitiated) {
    const size_t sounds = playerIDsPlayingSound_.size();
    const size_t videos = playerIDsPlayingVideo_.size();
    if (!playing || muted) {
        playerIDsPlayingSound_.erase(playerID);
        playerIDsPlayingUserInitiatedSound_.erase(playerID);
    } else {
        playerIDsPlayingSound_.insert(playerID);
        // The user-initiated mark stays through later reports with userInitiated false; only
        // muting or stopping removes it.
        if (userInitiated) playerIDsPlayingUserInitiatedSound_.insert(playerID);
    }
    if (playing) {
        playerIDsPlayingVideo_.insert(playerID);
    } else {
        playerIDsPlayingVideo_.erase(playerID);
    }
    // Needs the sets already updated. Example: a lone player with sound that mutes goes from 1 to
    // 0 sounds with 1 video left, so the session turns mixable. If it pauses instead, no video is
    // left, the update returns early and the block below restores the session. Repeated reports
    // find 0 sounds before and send nothing.
    if (sounds != 0 && playerIDsPlayingSound_.empty()) {
        updateAudioSessionAfterAllVideoStopPlayingSound();
        tellDelegate(Method::DidStopPlayingAudio);
    }
    if (videos != 0 && playerIDsPlayingVideo_.empty()) {
        GADAudioSession::sharedInstance()->restoreState();
        tellDelegate(Method::DidPauseAllVideo);
    }
}

void GADAudioVideoManager::updateAudioSessionAfterAllVideoStopPlayingSound() {
    if (audioSessionIsApplicationManaged_ || playerIDsPlayingVideo_.empty()) return;
    const auto& session = GADAudioSession::sharedInstance();
    session->setMixable(true, nullptr, nullptr);
    // Only a single remaining video is paused for the sake of another app's audio; with two or
    // more, none is interrupted.
    if (playerIDsPlayingVideo_.size() != 1) return;
    auto found = playerIDsToPlayer_.find(*playerIDsPlayingVideo_.begin());
    if (found == playerIDsToPlayer_.end()) return;
    auto player = found->second.lock();
    if (!player || !session->wasOtherAppAudioInterrupted()) return;
    player->momentarilyPauseAndExecuteBlock([](std::function<void()> resume) {
        // resume is called whether or not there was an error, since otherwise the player would
        // stay paused.
        GADAudioSession::sharedInstance()->resumeBackgroundAppAudioIfInterrupted(
            [resume = std::move(resume)](const std::optional<platform::Error>&) { resume(); });
    });
}

void GADAudioVideoManager::tellDelegate(Method method) {
    // The locked pointer keeps the delegate alive during the call. Calls are synchronous, so the
    // delegate runs before the caller's next step.
    auto delegate = delegate_.lock();
    if (!delegate || !delegate->respondsTo(method)) return;
    switch (method) {
        case Method::WillPlayVideo:
            GADLogPublicAPICall("audioVideoManagerWillPlayVideo:", nullptr);
            delegate->audioVideoManagerWillPlayVideo(*this);
            break;
        case Method::WillPlayAudio:
            GADLogPublicAPICall("audioVideoManagerWillPlayAudio:", nullptr);
            delegate->audioVideoManagerWillPlayAudio(*this);
            break;
        case Method::DidStopPlayingAudio:
            GADLogPublicAPICall("audioVideoManagerDidStopPlayingAudio:", nullptr);
            delegate->audioVideoManagerDidStopPlayingAudio(*this);
            break;
        case Method::DidPauseAllVideo:
            GADLogPublicAPICall("audioVideoManagerDidPauseAllVideo:", nullptr);
            delegate->audioVideoManagerDidPauseAllVideo(*this);
            break;
    }
}
