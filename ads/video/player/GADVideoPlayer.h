#pragma once
// Plays one video for a creative. The creative drives it with play, pause, mute, volume and seek
// commands; it answers with "onVideoEvent" calls on the creative's page ("timeupdate",
// "canplaythrough", "play", "pause", "ended", "error"), posts the can-play-through and metadata
// notices on the SDK's bus, and tells the audio-video manager before and after every change so
// that the shared audio session follows the videos. While invisible, paused and past
// "canplaythrough" it may give up its item when many players hold one; it waits for enough
// buffered media after a stall when the creative asked to control buffering; it follows the
// activity of the application.
//
// Contract:
//  - Commands may come from any thread. They are coalesced on the action queue: every command
//    given before a flush runs is applied by that flush, a later one of a kind replacing an
//    earlier one, with one will/did pair of audio-manager calls around the application.
//  - Flushes run one at a time on an operation queue, and one application at a time through a
//    semaphore; a flush that waits past the action time-out (setting "player_action_timeout_ms")
//    is reported and goes on with a fresh semaphore, and a second time-out drops it.
//  - The underlying player, the audio calls, events to the page and the loaded count: main
//    thread. Periodic time callbacks arrive on the time-observer queue.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/video/audio/GADAudioVideoManager.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/util/Geometry.h"
#include "platform/video/AVPlayer.h"

class GADAVPlayerItemLogger;
class GADAVPlayerItemProvider;
class GADJavascriptEvaluating;
class GADKeyValueObserverController;
class GADVideoConfiguration;

namespace platform {
class UIView;
}
namespace platform::video {
class AVPlayerItem;
class AVPlayerLayer;
}  // namespace platform::video

inline constexpr const char* kGADVideoPlayerCanPlayThroughNotification = "com.zivire.video-player.can-play-through.did";
inline constexpr const char* kGADVideoPlayerMetadataAvailableNotification = "com.zivire.video-player.metadata.available";

class GADVideoPlayer : public platform::Object, public GADAudioVideoPlayer, public GADEventContextSource {
public:
    // `adView` is the creative's web view (it runs the page's functions); null when the provider
    // has no item (reported as an error event).
    static std::shared_ptr<GADVideoPlayer> make(const std::shared_ptr<platform::UIView>& adView,
                                                std::shared_ptr<GADAVPlayerItemProvider> provider,
                                                const std::shared_ptr<platform::Object>& visibilityMessageSource,
                                                std::shared_ptr<GADVideoConfiguration> configuration,
                                                const std::shared_ptr<GADEventContext>& parentContext);
    ~GADVideoPlayer() override;

    void playUserInitiated(bool userInitiated);
    void pauseUserInitiated(bool userInitiated);
    void setMuted(bool muted, bool userInitiated);
    // A negative volume is reported and ignored.
    void setVolume(float volume, bool userInitiated);
    void seekToTime(double seconds);

    std::shared_ptr<platform::video::AVPlayerLayer> createPlayerLayer();
    // In points; (-1, -1) while no video track is known.
    platform::CGSize videoSize() const;
    bool hasPostedCanPlayThrough() const { return canPlayThroughPosted_; }
    bool hasPlaybackEnded() const { return hasPlaybackEnded_; }
    const std::string& playerID() const override { return playerID_; }
    std::shared_ptr<GADEventContext> context() const override { return context_; }
    const std::shared_ptr<platform::video::AVPlayer>& underlyingPlayer() const { return player_; }
    // The provider's item, kept while it is detached from the player.
    const std::shared_ptr<platform::video::AVPlayerItem>& playerItem() const { return playerItem_; }

    // Main thread.
    void addPeriodicTimeObserver(double interval, std::shared_ptr<platform::DispatchQueue> queue,
                                 std::function<void(platform::video::CMTime)> block,
                                 std::function<void(platform::video::AVPlayerTimeObserverToken)> completion);
    void removeTimeObserver(const platform::video::AVPlayerTimeObserverToken& token);

    // Main thread.
    void momentarilyPauseAndExecuteBlock(std::function<void(std::function<void()> resume)> block) override;
    void playerVisibilityDidChange(bool visible);
    // Players whose underlying player holds its item now (main thread).
    static int64_t loadedPlayerCount();

private:
    GADVideoPlayer(const std::shared_ptr<platform::UIView>& adView, std::shared_ptr<GADAVPlayerItemProvider> provider,
                   std::shared_ptr<GADVideoConfiguration> configuration,
                   const std::shared_ptr<GADEventContext>& parentContext);
    std::shared_ptr<GADVideoPlayer> self();
    // The process-wide number of players holding their item (main thread).
    static int64_t& loadedCount();
    void setUp(const std::shared_ptr<platform::Object>& visibilityMessageSource);
    void observeGCacheWrites();

    // Loading and observing (main thread).
    void asyncLoadPlayer();
    void didLoadAsset();
    void observePlayer();
    void observePlayerItem();
    void notifyPlayerMetadata();
    void notifyMetadata();
    void notifyVideoReadyToPlay();
    void notifyVideoPlayerWithTime(platform::video::CMTime time);
    void notifyStatus(const char* what, int64_t status, const std::optional<platform::Error>& error);
    void itemDidPlayToEnd();
    void evaluateOnVideoEvent(platform::Value::Dictionary event);
    void callPageFunction(const std::string& name, platform::Value::Dictionary parameters);

    // Commands.
    struct ScheduledAction {
        std::optional<bool> play, mute;
        std::optional<float> volume;
        std::optional<double> seekToTime;
        bool userInitiated = false;
        bool empty() const { return !play && !mute && !volume && !seekToTime; }
    };
    void schedule(std::function<void(ScheduledAction&)> change, std::optional<bool> userInitiated);
    void flushPlayerAction();
    void flushPlayerActionPlaying(const ScheduledAction& action, float volume, bool muted, bool playing,
                                  std::shared_ptr<platform::DispatchSemaphore> semaphore);
    void applyPlayerAction(const ScheduledAction& action, float volume, bool muted, bool effectiveMute);

    // Buffering and resources (main thread).
    void reattachPlayersCurrentItem();
    void optimizePlayerResources();
    void handlePlayerRateChange();
    void observePlayerItemLoadedTimeRanges();
    void handlePlayerItemDurationLoadUpdate();
    void applicationWillResignActive();
    void applicationDidBecomeActive();

    std::weak_ptr<platform::UIView> adView_;
    std::weak_ptr<GADJavascriptEvaluating> page_;
    const std::shared_ptr<GADAVPlayerItemProvider> playerItemProvider_;
    const std::shared_ptr<GADVideoConfiguration> videoConfiguration_;
    GADObserverCollection observers_;
    std::shared_ptr<GADObserverCollection> didActivateObservers_;
    std::shared_ptr<GADObserverCollection> willDeactivateObservers_;
    platform::NotificationCenter::ObserverToken didPlayToEndObserver_;
    const double playerActionTimeoutInterval_;
    const std::shared_ptr<GADEventContext> context_;
    const bool gcacheHit_;
    const std::shared_ptr<platform::video::AVPlayer> player_;
    const std::shared_ptr<platform::video::AVPlayerItem> playerItem_;
    const std::string playerID_;
    const bool optimizePlayerResourceAfterPostedCanPlayThroughEnabled_;

    // Main thread.
    bool appActive_ = true;
    std::vector<platform::video::AVPlayerTimeObserverToken> periodicTimeObservers_;
    bool playing_ = false;
    bool isVisible_ = false;
    bool hasPlaybackStalledAtLeastOnce_ = false;
    bool isObservingPlayer_ = false;
    bool isObservingPlayerRate_ = false;
    bool isObservingPlayerItem_ = false;
    bool isObservingPlayerItemLoadedTimeRanges_ = false;
    bool loaded_ = false;
    int64_t numberOfBlocksMomentarilyPausedPlayer_ = 0;
    std::shared_ptr<GADAVPlayerItemLogger> playerItemLogger_;
    std::vector<std::unique_ptr<GADKeyValueObserverController>> keyValueObserverControllers_;
    std::unique_ptr<GADKeyValueObserverController> loadedTimeRangesObserver_;

    const std::shared_ptr<platform::DispatchQueue> actionLockQueue_;
    const std::shared_ptr<platform::OperationQueue> actionOperationQueue_;
    const std::shared_ptr<platform::DispatchQueue> timeObserverQueue_;
    ScheduledAction scheduled_;                                   // action lock queue
    std::shared_ptr<platform::DispatchSemaphore> actionSemaphore_;  // operation queue
    std::atomic<bool> canPlayThroughPosted_{false};
    std::atomic<bool> hasPlaybackEnded_{false};
};
