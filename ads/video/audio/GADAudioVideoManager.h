#pragma once
// Counts the ad players that play video, that play sound, and that play sound the user asked
// for, and drives the shared audio session around every change of a player's state: the first
// video with sound makes the session solo, videos that all play muted make it mixable, and the
// last video that stops gives the application's state back (GADAudioSession).
//
// Contract:
//  - Entry points may be called on any thread; the counts, the player map and the delegate
//    calls live on the main thread (the entry points hop there).
//  - The will-change completion runs exactly once, asynchronously, on the queue given with it;
//    the player applies its change there.
//  - A player that goes away while playing counts as paused and muted (playerWillDealloc).

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/core/DispatchQueue.h"

class GADAudioVideoManager;

// What the manager needs of a video player.
class GADAudioVideoPlayer {
public:
    virtual ~GADAudioVideoPlayer() = default;
    virtual const std::string& playerID() const = 0;
    // Pauses while `block` runs; the block gets a resume block that plays on (main thread).
    virtual void momentarilyPauseAndExecuteBlock(std::function<void(std::function<void()> resume)> block) = 0;
};

// Every method is optional: one the delegate does not answer (respondsTo) is not sent.
class GADAudioVideoManagerDelegate {
public:
    enum class Method { WillPlayVideo, WillPlayAudio, DidStopPlayingAudio, DidPauseAllVideo };
    virtual ~GADAudioVideoManagerDelegate() = default;
    virtual bool respondsTo(Method method) const = 0;
    virtual void audioVideoManagerWillPlayVideo(GADAudioVideoManager&) {}
    virtual void audioVideoManagerWillPlayAudio(GADAudioVideoManager&) {}
    virtual void audioVideoManagerDidStopPlayingAudio(GADAudioVideoManager&) {}
    virtual void audioVideoManagerDidPauseAllVideo(GADAudioVideoManager&) {}
};

class GADAudioVideoManager : public std::enable_shared_from_this<GADAudioVideoManager> {
public:
    static std::shared_ptr<GADAudioVideoManager> make();

    void setAudioSessionIsApplicationManaged(bool managed);
    bool audioSessionIsApplicationManaged() const { return audioSessionIsApplicationManaged_; }

    void playerWillChangeState(const std::shared_ptr<GADAudioVideoPlayer>& player, bool playing, bool muted,
                               bool userInitiated, std::shared_ptr<platform::DispatchQueue> queue,
                               std::function<void()> completion);
    void playerDidChangeState(const std::shared_ptr<GADAudioVideoPlayer>& player, bool playing, bool muted,
                              bool userInitiated);
    void playerWillDealloc(const std::string& playerID);

    void setDelegate(std::weak_ptr<GADAudioVideoManagerDelegate> delegate);
    std::shared_ptr<GADAudioVideoManagerDelegate> delegate() const;

    // Main thread: the players counted now (tests and diagnostics).
    size_t playingVideoCount() const { return playerIDsPlayingVideo_.size(); }
    size_t playingSoundCount() const { return playerIDsPlayingSound_.size(); }

private:
    GADAudioVideoManager() = default;
    void willChange(const std::string& playerID, bool playing, bool muted, bool userInitiated,
                    const std::shared_ptr<platform::DispatchQueue>& queue, std::function<void()> completion);
    void didChange(const std::string& playerID, bool playing, bool muted, bool userInitiated);
    void updateAudioSessionAfterAllVideoStopPlayingSound();
    void tellDelegate(GADAudioVideoManagerDelegate::Method method);

    // Main thread.
    std::set<std::string> playerIDsPlayingVideo_;
    std::set<std::string> playerIDsPlayingSound_;
    std::set<std::string> playerIDsPlayingUserInitiatedSound_;
    std::map<std::string, std::weak_ptr<GADAudioVideoPlayer>> playerIDsToPlayer_;
    std::weak_ptr<GADAudioVideoManagerDelegate> delegate_;

    std::atomic<bool> audioSessionIsApplicationManaged_{false};
};
