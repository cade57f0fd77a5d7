/*
 * Drives one platform player for a video item and reports its state to the ad's page. make
 * installs the visibility and app state observers and starts the asset load; once that is done,
 * didLoadAsset adds the player and item observers, which turn changes into page events. Commands
 * take another path: they merge into scheduled_ on actionLockQueue_, a flush takes the merged set,
 * the shared audio and video manager is told, and applyPlayerAction changes the player on the main
 * queue. A flush that has taken actionSemaphore_ must signal it once however it ends, or the next
 * one waits for the time-out.
 */
#include "ads/video/player/GADVideoPlayer.h"

#include <cmath>

#include "ads/core/app/GADActiveStateObservers.h"
#include "ads/core/cache/GADCacheMonitor.h"
#include "ads/core/cache/GADResourceBuffer.h"
#include "ads/core/dispatch/GADKeyValueObserverController.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/measure/visibility/GADViewVisibilityMonitor.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "ads/request/signals/GADDevice.h"
#include "ads/video/config/GADVideoConfiguration.h"
#include "ads/video/player/GADAVPlayerItemLogger.h"
#include "ads/video/player/GADAVPlayerItemProvider.h"
#include "platform/ui/kit/UIView.h"
#include "platform/util/UUID.h"
#include "platform/video/AVPlayerItem.h"
#include "platform/video/AVPlayerLayer.h"
#include "platform/video/AVURLAsset.h"

using platform::Value;
using platform::video::AVPlayerItem;
using platform::video::CMTime;

namespace {

// Seconds as the page reads them: a number's text ("0.25", "10").
std::string secondsText(double seconds) { return Value(seconds).stringValue(); }

// Entries that are not strings are skipped, so a list without strings counts as empty, which
// asyncLoadPlayer takes as nothing to load ahead.
std::vector<std::string> stringsOfSetting(const char* key) {
    std::vector<std::string> strings;
    for (const Value& value : GADSettings::sharedInstance()->arrayForKey(key))
        if (value.isString()) strings.push_back(*value.asString());
    return strings;
}

}  // namespace

// Returns null, after logging, when there is no provider or it has no item, so callers have to
// check the result.
std::shared_ptr<GADVideoPlayer> GADVideoPlayer::make(const std::shared_ptr<platform::UIView>& adView,
                                                     std::shared_ptr<GADAVPlayerItemProvider> provider,
                                                     const std::shared_ptr<platform::Object>& visibilityMessageSource,
                                                     std::shared_ptr<GADVideoConfiguration> configuration,
                                                     const std::shared_ptr<GADEventContext>& parentContext) {
    if (!provider || !provider->playerItem()) {
        GADLogErrorEventWithFormat(parentContext, "PlayerItem must exist for loading video player.");
        return nullptr;
    }
    std::shared_ptr<GADVideoPlayer> player(
        new GADVideoPlayer(adView, std::move(provider), std::move(configuration), parentContext));
    // Not done in the constructor, because setUp takes weak references to the player and those
    // need a shared pointer that already owns it.
    player->setUp(visibilityMessageSource);
    return player;
}

// page_ is the ad view seen as a script evaluator; for a view that is not one it stays empty and
// page calls go nowhere. The provider's cache hit and item are read through the member, since the
// parameter has been moved, so the provider must be declared before them. The time-out setting is
// in milliseconds: 5000 becomes 5.0 seconds.
GADVideoPlayer::GADVideoPlayer(const std::shared_ptr<platform::UIView>& adView,
                               std::shared_ptr<GADAVPlayerItemProvider> provider,
                               std::shared_ptr<GADVideoConfiguration> configuration,
                               const std::shared_ptr<GADEventContext>& parentContext)
    : adView_(adView),
      page_(std::dynamic_pointer_cast<GADJavascriptEvaluating>(adView)),
      playerItemProvider_(std::move(provider)),
      videoConfiguration_(std::move(configuration)),
      playerActionTimeoutInterval_(GADSettings::sharedInstance()->doubleForKey("player_action_timeout_ms") / 1000.0),
      context_(GADEventContext::make(parentContext, "video_player")),
      gcacheHit_(playerItemProvider_->gcacheHit()),
      player_(platform::video::AVPlayer::make()),
      playerItem_(playerItemProvider_->playerItem()),
      playerID_(platform::UUID().UUIDString()),
      optimizePlayerResourceAfterPostedCanPlayThroughEnabled_(GADSettings::sharedInstance()->boolForKey(
          "video_optimize_player_resource_after_posted_can_play_through")),
      actionLockQueue_(platform::DispatchQueue::makeSerial("com.zivire.vorov.n.player-action", platform::QoS::UserInitiated)),
      actionOperationQueue_(platform::OperationQueue::make("com.zivire.vorov.n.player-action-flush")),
      timeObserverQueue_(platform::DispatchQueue::makeSerial("com.zivire.vorov.n.player-time-observer")),
      actionSemaphore_(std::make_shared<platform::DispatchSemaphore>(1)) {
    // Flushes start one at a time, but each returns before its change has reached the player. The
    // semaphore, not this limit, makes the next one wait for that.
    actionOperationQueue_->setMaxConcurrentOperationCount(1);
}

std::shared_ptr<GADVideoPlayer> GADVideoPlayer::self() {
    return std::static_pointer_cast<GADVideoPlayer>(shared_from_this());
}

void GADVideoPlayer::setUp(const std::shared_ptr<platform::Object>& visibilityMessageSource) {
    std::weak_ptr<GADVideoPlayer> weak = self();
    // The cache events need both the metrics setting and a provider that goes through the cache.
    if (GADSettings::sharedInstance()->boolForKey("enable_video_metrics_csi") && playerItemProvider_->gcacheUsed())
        observeGCacheWrites();
    observers_.addObserverForName(kGADViewVisibilityChangedNotification, visibilityMessageSource, nullptr,
                                  [weak](const GADNotification& notification) {
                                      auto strong = weak.lock();
                                      // A notice without the "visible" key counts as not visible.
                                      const Value* visible = notification.userInfo.count("visible")
                                                                 ? &notification.userInfo.at("visible")
                                                                 : nullptr;
                                      if (strong) strong->playerVisibilityDidChange(visible && visible->boolValue());
                                  });
    // If the view has gone already, the player is not told of the app's changes of state.
    if (auto view = adView_.lock()) {
        willDeactivateObservers_ = GADAddWillResignActiveObserver(view, [weak](const GADNotification&) {
            if (auto strong = weak.lock()) strong->applicationWillResignActive();
        });
        didActivateObservers_ = GADAddDidBecomeActiveObserver(view, [weak](const GADNotification&) {
            if (auto strong = weak.lock()) strong->applicationDidBecomeActive();
        });
    }
    // On the main thread this runs at once, so loading may have begun, or even finished when no
    // keys are set, before make returns.
    platform::runOnMainThread([weak] {
        if (auto strong = weak.lock()) strong->asyncLoadPlayer();
    });
}

void GADVideoPlayer::observeGCacheWrites() {
    std::weak_ptr<GADVideoPlayer> weak = self();
    platform::runOnMainThread([weak] {
        auto strong = weak.lock();
        if (!strong) return;
        const auto& provider = strong->playerItemProvider_;
        // The first event describes what the cache held at the start; the ones sent below, with
        // isWrite true, follow completed writes.
        strong->callPageFunction("onGcacheInfoEvent", {{"isWrite", false},
                                                       {"gcacheHit", provider->gcacheHit()},
                                                       {"gcacheDownloaded", provider->gcacheDownloaded()},
                                                       {"gcacheFileSize", provider->totalBytes()}});
    });
    // Senders are not filtered, so writes of other resources are reported too; the event carries
    // the cache id and file name to tell them apart.
    observers_.addObserverForName(
        kGADCacheMonitorCachingCompletedNotification, GADObserverCollection::allObjects(), platform::OperationQueue::mainQueue(),
        [weak](const GADNotification& notification) {
            auto strong = weak.lock();
            if (!strong) return;
            auto cacheID = notification.userInfo.find("cacheID");
            auto buffer = GADCacheMonitorNotifiedBuffer(notification);
            std::string fileName;
            if (buffer) {
                const std::string& path = buffer->fileURL().absoluteString();
                fileName = path.substr(path.find_last_of('/') + 1);
            }
            strong->callPageFunction(
                "onGcacheInfoEvent",
                {{"isWrite", true},
                 {"gcacheCacheId", cacheID != notification.userInfo.end() ? cacheID->second.stringValue() : ""},
                 {"gcacheWrittenBytes", buffer ? buffer->contentLength() : 0},
                 {"gcacheFileName", fileName}});
        });
}

GADVideoPlayer::~GADVideoPlayer() {
    if (playerItemLogger_) playerItemLogger_->stopMonitoring();
    didPlayToEndObserver_.remove();
    // The block owns the player and the tokens instead of using this object, which may be gone by
    // the time the main thread runs it.
    platform::runOnMainThread([player = player_, timeObservers = std::move(periodicTimeObservers_)] {
        for (const auto& token : timeObservers) player->removeTimeObserver(token);
        // The count goes down only when an item is really detached here.
        if (player->currentItem()) {
            player->replaceCurrentItem(nullptr);
            --loadedCount();
        }
    });
    // The manager gets the id, because no shared pointer to this object can be made during its
    // destruction.
    GADMobileAds::sharedAudioVideoManager()->playerWillDealloc(playerID_);
}

// MARK: Loading and observing.

void GADVideoPlayer::asyncLoadPlayer() {
    if (!playerItem_) {
        GADLogErrorEventWithFormat(context_, "Player item must exist.");
        return;
    }
    // With waiting off, the player starts when told to instead of first building up a buffer that
    // it expects to last.
    if (!videoConfiguration_->enableAVPlayerPlaybackBuffering()) player_->setAutomaticallyWaitsToMinimizeStalling(false);
    std::weak_ptr<GADVideoPlayer> weak = self();
    auto finish = [weak] {
        if (auto strong = weak.lock()) strong->didLoadAsset();
    };
    const std::vector<std::string> assetKeys = stringsOfSetting("video_assets_async_load_keys");
    // With no keys configured there is nothing to wait for, and the observers go on straight away.
    if (assetKeys.empty()) {
        finish();
        return;
    }
    auto asset = playerItem_->asset();
    // Loading has two stages: the asset's own keys first, then the keys of its video tracks, which
    // can be listed once the asset has them.
    asset->loadValuesAsynchronouslyForKeys(assetKeys, [asset, finish] {
        platform::DispatchQueue::main()->async([asset, finish] {
            const std::vector<std::string> trackKeys = stringsOfSetting("track_async_keys");
            auto group = std::make_shared<platform::DispatchGroup>();
            if (!trackKeys.empty()) {
                for (const auto& track : asset->tracksWithMediaType(platform::video::AVMediaTypeVideo)) {
                    // Each track enters before its load starts and leaves when it ends. With two
                    // tracks the count goes to 2, and finish is queued when the second one leaves.
                    group->enter();
                    track->loadValuesAsynchronouslyForKeys(trackKeys, [group] { group->leave(); });
                }
            }
            // An empty group, from an asset without video tracks or a setting without track keys,
            // queues finish at once, so didLoadAsset is still reached.
            group->notify(platform::DispatchQueue::main(), finish);
        });
    });
}

void GADVideoPlayer::didLoadAsset() {
    loaded_ = true;
    // The old logger is stopped first, so that it does not post its notice beside the new one.
    if (playerItemLogger_) playerItemLogger_->stopMonitoring();
    playerItemLogger_ = GADAVPlayerItemLogger::make(playerItem_, context_);
    playerItemLogger_->startMonitoring();
    notifyPlayerMetadata();
    // Both sets of observers go on before the item is attached, so that they see the changes
    // attaching sets off. Their own flags keep a repeated call from adding them twice.
    observePlayer();
    observePlayerItem();
    reattachPlayersCurrentItem();
}

void GADVideoPlayer::observePlayer() {
    if (isObservingPlayer_) return;
    isObservingPlayer_ = true;
    isObservingPlayerRate_ = true;
    std::weak_ptr<GADVideoPlayer> weak = self();
    // A key-value change is delivered on the thread that made it, so the handlers hop to the main
    // thread, where the player's state is kept.
    keyValueObserverControllers_.push_back(std::make_unique<GADKeyValueObserverController>(player_, "rate", [weak] {
        platform::runOnMainThread([weak] {
            if (auto strong = weak.lock()) strong->handlePlayerRateChange();
        });
    }));
    keyValueObserverControllers_.push_back(std::make_unique<GADKeyValueObserverController>(player_, "status", [weak] {
        platform::runOnMainThread([weak] {
            auto strong = weak.lock();
            if (strong) strong->notifyStatus("Player", static_cast<int64_t>(strong->player_->status()), strong->player_->error());
        });
    }));
    // The interval in seconds is the quotient of two settings: 1 and 4 give 0.25, which is four
    // time updates per second of playback.
    const double interval = GADSettings::sharedInstance()->doubleForKey("video_cmt_num") /
                            GADSettings::sharedInstance()->doubleForKey("video_cmt_den");
    auto token = player_->addPeriodicTimeObserverForInterval(
        platform::video::CMTimeMakeWithSeconds(interval, platform::video::kCMTimeNanosecondScale), timeObserverQueue_,
        [weak](CMTime time) {
            if (auto strong = weak.lock()) strong->notifyVideoPlayerWithTime(time);
        });
    // The platform player wants its time observers removed explicitly; the destructor does that
    // for the tokens listed here.
    if (token) periodicTimeObservers_.push_back(token);
}

void GADVideoPlayer::observePlayerItem() {
    if (isObservingPlayerItem_) return;
    isObservingPlayerItem_ = true;
    std::weak_ptr<GADVideoPlayer> weak = self();
    // Wraps a method into a callback that posts it to the main queue. It is posted even from the
    // main thread, so the method never runs inside the change that caused it.
    auto onMain = [weak](void (GADVideoPlayer::*method)()) {
        return [weak, method] {
            platform::DispatchQueue::main()->async([weak, method] {
                if (auto strong = weak.lock()) (strong.get()->*method)();
            });
        };
    };
    if (GADSettings::sharedInstance()->boolForKey("player_observe_item_status")) {
        keyValueObserverControllers_.push_back(
            std::make_unique<GADKeyValueObserverController>(playerItem_, "status", [weak] {
                platform::runOnMainThread([weak] {
                    auto strong = weak.lock();
                    if (strong)
                        strong->notifyStatus("Item", static_cast<int64_t>(strong->playerItem_->status()),
                                             strong->playerItem_->error());
                });
            }));
    }
    // Readiness depends on both the duration and the buffer, and either may come last, so a change
    // of any of the three repeats the same check.
    for (const char* key : {"playbackLikelyToKeepUp", "playbackBufferFull", "duration"}) {
        keyValueObserverControllers_.push_back(std::make_unique<GADKeyValueObserverController>(
            playerItem_, key, onMain(&GADVideoPlayer::notifyVideoReadyToPlay)));
    }
    if (GADSettings::sharedInstance()->boolForKey("enable_video_metrics_csi")) {
        keyValueObserverControllers_.push_back(std::make_unique<GADKeyValueObserverController>(
            playerItem_, "tracks", onMain(&GADVideoPlayer::notifyMetadata)));
    }
    // The item may have got there before these observers (a play command attaches it early).
    if (playerItem_->status() == platform::video::AVPlayerItemStatus::Failed)
        notifyStatus("Item", static_cast<int64_t>(playerItem_->status()), playerItem_->error());
    // The trailing parentheses call the wrapper once, which queues a first check without waiting
    // for a change.
    onMain(&GADVideoPlayer::notifyVideoReadyToPlay)();
    // The item is the filter, so another player's video reaching its end is not taken for this
    // one. No queue is given, so the block runs on the posting thread and itemDidPlayToEnd has to
    // hop itself.
    didPlayToEndObserver_ = platform::NotificationCenter::defaultCenter()->addObserver(
        platform::video::AVPlayerItemDidPlayToEndTimeNotification, playerItem_.get(), nullptr,
        [weak](const platform::Notification&) {
            if (auto strong = weak.lock()) strong->itemDidPlayToEnd();
        });
}

void GADVideoPlayer::notifyStatus(const char* what, int64_t status, const std::optional<platform::Error>& error) {
    // A change to 1, ready to play in AVFoundation, is not reported.
    if (status != 0 && status != 2) return;
    // Looks up one text of the error's details and falls back to an empty string. Without an error
    // the iterator belongs to no dictionary, so the error is tested before the iterator is
    // compared.
    auto text = [&](const char* key) {
        auto found = error ? error->userInfo().find(key) : platform::Value::Dictionary::const_iterator();
        return error && found != error->userInfo().end() ? found->second.stringValue() : std::string();
    };
    const auto url = playerItemProvider_->videoURL();
    // The source and the status are joined, so an item with status 2 is reported as "Item/2". The
    // keys are sent without an error too, with empty texts and code 0.
    evaluateOnVideoEvent({{"event", "error"},
                          {"what", std::string(what) + "/" + std::to_string(status)},
                          {"errorDomain", error ? error->domain() : ""},
                          {"errorCode", error ? error->code() : 0},
                          {"errorDescription", error ? error->localizedDescription() : ""},
                          {"errorFailureReason", text(platform::kLocalizedFailureReasonErrorKey)},
                          {"underlyingError", text(platform::kUnderlyingErrorKey)},
                          {"videoURL", url ? url->absoluteString() : ""}});
}

// Announces once per player that the video can play through. It is called on several item changes,
// and the early returns leave the posted flag alone, so a later change gets another try.
void GADVideoPlayer::notifyVideoReadyToPlay() {
    const CMTime duration = playerItem_->duration();
    if (!duration.isValid()) return;
    // Either sign is enough: a full buffer can take no more data, even if the item does not expect
    // to keep up.
    if (!playerItem_->isPlaybackBufferFull() && !playerItem_->isPlaybackLikelyToKeepUp()) return;
    // Comes after the checks, because marking the event as posted before the item is ready would
    // suppress it for good.
    if (canPlayThroughPosted_.exchange(true)) return;
    const platform::CGSize size = videoSize();
    Value::Dictionary event{{"event", "canplaythrough"},
                            {"duration", secondsText(platform::video::CMTimeGetSeconds(duration))},
                            {"videoWidth", size.width},
                            {"videoHeight", size.height},
                            {"screenDensity", GADDevice::sharedInstance()->mainScreenDensity()}};
    // If the view has gone, neither the notice nor the page event is sent, yet the event counts as
    // posted.
    if (auto view = adView_.lock()) {
        GADPostNotification(kGADVideoPlayerCanPlayThroughNotification, view, event);
        // Passed as a copy, so the playerId added on the way to the page does not appear in the
        // notice posted above.
        evaluateOnVideoEvent(event);
    }
    if (optimizePlayerResourceAfterPostedCanPlayThroughEnabled_) optimizePlayerResources();
}

void GADVideoPlayer::notifyPlayerMetadata() {
    auto view = adView_.lock();
    if (!view) return;
    const platform::CGSize size = videoSize();
    // The size goes out as text such as "{320, 180}", or "{-1, -1}" when videoSize found no usable
    // track. The sender is the ad view, whereas the item logger posts the same notice with itself
    // as sender.
    GADPostNotification(kGADVideoPlayerMetadataAvailableNotification, view,
                        Value::Dictionary{{"videoSize", "{" + Value(size.width).stringValue() + ", " +
                                                            Value(size.height).stringValue() + "}"}});
}

// Reports the first video track of the item and stops there. It runs on each change of the item's
// tracks, so the page may get the event more than once.
void GADVideoPlayer::notifyMetadata() {
    for (const auto& track : playerItem_->tracks()) {
        if (!track.assetTrack || track.assetTrack->mediaType() != platform::video::AVMediaTypeVideo) continue;
        // This is the encoded size in pixels, for example "1920x1080", while videoSize applies the
        // track's transform and the screen density.
        const platform::CGSize natural = track.assetTrack->naturalSize();
        callPageFunction("onMetadataEvent",
                         {{"bitRate", track.assetTrack->estimatedDataRate()},
                          {"frameRate", track.assetTrack->nominalFrameRate()},
                          {"resolution", Value(natural.width).stringValue() + "x" + Value(natural.height).stringValue()},
                          {"videoMime", playerItemProvider_->MIMEType()}});
        return;
    }
}

// Called on the time observer queue, where only the time is turned into text; the item and the
// provider are read on the main thread.
void GADVideoPlayer::notifyVideoPlayerWithTime(CMTime time) {
    Value::Dictionary event{{"event", "timeupdate"}, {"time", secondsText(platform::video::CMTimeGetSeconds(time))}};
    std::weak_ptr<GADVideoPlayer> weak = self();
    platform::DispatchQueue::main()->async([weak, event = std::move(event)]() mutable {
        auto strong = weak.lock();
        if (!strong) return;
        if (GADSettings::sharedInstance()->boolForKey("enable_video_metrics_csi")) {
            const auto& provider = strong->playerItemProvider_;
            const auto log = strong->playerItem_->accessLog();
            const bool hasEvent = log && !log->events.empty();
            // The last entry of the access log is used. Without a log the transfer and the dropped
            // frames count as 0.
            const int64_t transferred = hasEvent ? log->events.back().numberOfBytesTransferred : 0;
            // The provider's own count wins once it is at least 1. A network item reports 0, so
            // its figure comes from the access log.
            event["qoeLoadedBytes"] = provider->loadedBytes() >= 1 ? provider->loadedBytes() : transferred;
            event["totalBytes"] = provider->totalBytes();
            // The cached part is capped by what was transferred: a hit with 500 cached and 300
            // transferred bytes reports 300. Without a hit it is 0.
            event["qoeCachedBytes"] = strong->gcacheHit_ ? std::min(provider->cachedBytes(), transferred) : int64_t(0);
            event["droppedFrames"] = hasEvent ? log->events.back().numberOfDroppedVideoFrames : 0;
        }
        strong->evaluateOnVideoEvent(std::move(event));
    });
}

void GADVideoPlayer::itemDidPlayToEnd() {
    // Set at once on the notifying thread; the rest follows on the main thread.
    hasPlaybackEnded_ = true;
    std::weak_ptr<GADVideoPlayer> weak = self();
    platform::runOnMainThread([weak] {
        auto strong = weak.lock();
        if (!strong) return;
        strong->playing_ = false;
        // A volume of 0 counts as muted here, as it does when commands are flushed.
        const bool muted = strong->player_->volume() == 0 || strong->player_->isMuted();
        GADMobileAds::sharedAudioVideoManager()->playerDidChangeState(strong, false, muted, false);
        strong->evaluateOnVideoEvent({{"event", "ended"}});
    });
}

void GADVideoPlayer::evaluateOnVideoEvent(Value::Dictionary event) {
    // An id of -1 means that none is configured, and the key is then left out.
    if (videoConfiguration_->videoPlayerID() != -1) event["playerId"] = videoConfiguration_->videoPlayerID();
    callPageFunction("onVideoEvent", std::move(event));
}

void GADVideoPlayer::callPageFunction(const std::string& name, Value::Dictionary parameters) {
    // The block holds the page weakly and does not need the player, so an event sent just before
    // the player goes away can still arrive. If the page has gone, the call is dropped.
    platform::runOnMainThread([page = page_, name, parameters = std::move(parameters)] {
        if (auto strong = page.lock()) strong->asyncEvaluateFunction(name, parameters);
    });
}

std::shared_ptr<platform::video::AVPlayerLayer> GADVideoPlayer::createPlayerLayer() {
    // Each call makes a new layer, and the layers share the one player.
    return platform::video::AVPlayerLayer::make(player_);
}

// Gives the displayed size in points, or -1 by -1 when no video track has a size. The track's
// transform is applied without its translation, and the result is divided by the screen density:
// 1920 by 1080 with an identity transform and density 3 gives 640 by 360.
platform::CGSize GADVideoPlayer::videoSize() const {
    platform::CGSize size{-1, -1};
    const double density = GADDevice::sharedInstance()->mainScreenDensity();
    for (const auto& track : playerItem_->asset()->tracksWithMediaType(platform::video::AVMediaTypeVideo)) {
        const platform::CGSize natural = track->naturalSize();
        // Tracks without a size are passed over. Of several with one, the last decides, since the
        // loop goes on.
        if (natural.width == 0 && natural.height == 0) continue;
        const platform::CGAffineTransform t = track->preferredTransform();
        size = {(t.a * natural.width + t.c * natural.height) / density,
                (t.b * natural.width + t.d * natural.height) / density};
    }
    return size;
}

// The token is handed over through the completion, because the observer is added on the main
// thread, possibly after this call has returned. If the player has gone by then, the completion is
// not called.
void GADVideoPlayer::addPeriodicTimeObserver(double interval, std::shared_ptr<platform::DispatchQueue> queue,
                                             std::function<void(CMTime)> block,
                                             std::function<void(platform::video::AVPlayerTimeObserverToken)> completion) {
    std::weak_ptr<GADVideoPlayer> weak = self();
    platform::runOnMainThread([weak, interval, queue = std::move(queue), block = std::move(block),
                               completion = std::move(completion)] {
        auto strong = weak.lock();
        if (!strong) return;
        auto token = strong->player_->addPeriodicTimeObserverForInterval(
            platform::video::CMTimeMakeWithSeconds(interval, platform::video::kCMTimeNanosecondScale), queue, block);
        if (token) strong->periodicTimeObservers_.push_back(token);
        // Called even when the player gave no token, so the receiver has to check it.
        if (completion) completion(token);
    });
}

void GADVideoPlayer::removeTimeObserver(const platform::video::AVPlayerTimeObserverToken& token) {
    std::weak_ptr<GADVideoPlayer> weak = self();
    platform::runOnMainThread([weak, token] {
        auto strong = weak.lock();
        if (!strong) return;
        // Taken off the list so that the destructor does not remove the same token again, which
        // the platform player does not allow.
        std::erase(strong->periodicTimeObservers_, token);
        strong->player_->removeTimeObserver(token);
    });
}

// MARK: Commands.

void GADVideoPlayer::playUserInitiated(bool userInitiated) {
    // Play and pause write the same field, so of several calls before a flush the last one counts:
    // play followed by pause leaves just the pause.
    schedule([](ScheduledAction& action) { action.play = true; }, userInitiated);
}

void GADVideoPlayer::pauseUserInitiated(bool userInitiated) {
    schedule([](ScheduledAction& action) { action.play = false; }, userInitiated);
}

void GADVideoPlayer::setMuted(bool muted, bool userInitiated) {
    schedule([muted](ScheduledAction& action) { action.mute = muted; }, userInitiated);
}

void GADVideoPlayer::setVolume(float volume, bool userInitiated) {
    // Negative values are refused before anything is scheduled. 0 is accepted and treated as muted
    // when it is flushed.
    if (volume < 0) {
        GADLogErrorEventWithFormat(context_, "Video volume must be positive. %f", volume);
        return;
    }
    schedule([volume](ScheduledAction& action) { action.volume = volume; }, userInitiated);
}

void GADVideoPlayer::seekToTime(double seconds) {
    // A seek does not say who asked for it, so the mark left by another command in the same batch
    // stays.
    schedule([seconds](ScheduledAction& action) { action.seekToTime = seconds; }, std::nullopt);
}

// Merges a command into the pending action and queues a flush for it. A mute and a play in quick
// succession may both go out with the first flush; the second then finds nothing and ends.
void GADVideoPlayer::schedule(std::function<void(ScheduledAction&)> change, std::optional<bool> userInitiated) {
    std::weak_ptr<GADVideoPlayer> weak = self();
    // scheduled_ is touched only on this serial queue, which is its lock and keeps the commands in
    // order.
    actionLockQueue_->async([weak, change = std::move(change), userInitiated] {
        auto strong = weak.lock();
        if (!strong) return;
        change(strong->scheduled_);
        if (userInitiated) strong->scheduled_.userInitiated = *userInitiated;
        // Added after the change has been made, so the flush cannot run too early to find it.
        strong->actionOperationQueue_->addOperation([weak] {
            if (auto player = weak.lock()) player->flushPlayerAction();
        });
    });
}

void GADVideoPlayer::flushPlayerAction() {
    // Waits on the operation queue until the previous action has been applied, for at most the
    // configured time.
    if (!actionSemaphore_->wait(playerActionTimeoutInterval_)) {
        GADLogErrorEventWithFormat(context_, "Must not timeout waiting for player action to happen.");
        // The stuck semaphore is replaced by a fresh one with a count of 1, so this flush can go
        // on. The late action signals the old one it still holds, and so does not let an extra
        // flush through.
        actionSemaphore_ = std::make_shared<platform::DispatchSemaphore>(1);
        if (!actionSemaphore_->wait(playerActionTimeoutInterval_)) return;
    }
    // The blocks keep this very semaphore, because a later flush that times out may put another
    // one into the member.
    auto semaphore = actionSemaphore_;
    ScheduledAction action;
    // Takes the pending action and leaves an empty one in a single step on the lock queue. Done
    // after the wait, so commands that came in meanwhile are included. Calling this method on the
    // lock queue itself would deadlock.
    actionLockQueue_->sync([&] { action = std::exchange(scheduled_, ScheduledAction{}); });
    // An earlier flush has already taken this command along. The semaphore must still be given
    // back, or the next flush would run into the time-out.
    if (action.empty()) {
        semaphore->signal();
        return;
    }
    std::weak_ptr<GADVideoPlayer> weak = self();
    platform::DispatchQueue::main()->async([weak, action, semaphore] {
        auto strong = weak.lock();
        if (!strong) {
            semaphore->signal();
            return;
        }
        // What the action leaves open is filled from the player's present state, so that the
        // manager is told a complete one.
        const bool muted = action.mute.value_or(strong->player_->isMuted());
        const float volume = action.volume.value_or(strong->player_->volume());
        // Read here, on the main thread, so that no worker ever waits for it.
        const bool playing = strong->playing_;
        // The manager is called from a worker, and the values it needs go along so that the worker
        // does not have to read the player.
        platform::DispatchQueue::global()->async([weak, action, volume, muted, playing, semaphore] {
            if (auto player = weak.lock()) {
                player->flushPlayerActionPlaying(action, volume, muted, playing, semaphore);
            } else {
                semaphore->signal();
            }
        });
    });
}

void GADVideoPlayer::flushPlayerActionPlaying(const ScheduledAction& action, float volume, bool muted, bool playing,
                                              std::shared_ptr<platform::DispatchSemaphore> semaphore) {
    // An action that only mutes keeps the present state as its target: a playing video gives true
    // here, a paused one false.
    const bool targetPlaying = action.play.value_or(playing);
    const bool effectiveMute = volume == 0 || muted;
    std::weak_ptr<GADVideoPlayer> weak = self();
    std::weak_ptr<GADAudioVideoManager> weakManager = GADMobileAds::sharedAudioVideoManager();
    // Tells the manager of the coming state before the player changes. The change itself is in the
    // completion, which is meant for the main queue.
    GADMobileAds::sharedAudioVideoManager()->playerWillChangeState(
        self(), targetPlaying, effectiveMute, action.userInitiated, platform::DispatchQueue::main(),
        [weak, weakManager, action, volume, muted, effectiveMute, semaphore] {
            auto strong = weak.lock();
            // Applied only while player and manager both exist, but the semaphore is signalled
            // either way, so that waiting flushes can go on.
            if (strong && weakManager.lock()) strong->applyPlayerAction(action, volume, muted, effectiveMute);
            semaphore->signal();
        });
}

// Runs on the main queue and changes the player in a fixed order: play or pause, seek, mute,
// volume, then the report to the manager.
void GADVideoPlayer::applyPlayerAction(const ScheduledAction& action, float volume, bool muted, bool effectiveMute) {
    if (action.play) {
        // Set before the player is touched, because play and pause change the rate, and its
        // observer may run at once on this thread and should find the new state.
        playing_ = *action.play;
        if (playing_) {
            // The item has to be back on the player before play, which has nothing to show without
            // one.
            reattachPlayersCurrentItem();
            player_->play();
        } else {
            player_->pause();
            optimizePlayerResources();
        }
    }
    if (action.seekToTime) {
        // A seek may come alone or with a pause, when the item need not be attached, so it is put
        // back here too.
        reattachPlayersCurrentItem();
        player_->seekToTime(platform::video::CMTimeMakeWithSeconds(*action.seekToTime, platform::video::kCMTimeNanosecondScale));
    }
    // What the action does not carry stays as it is: the value read when its flush began is stale
    // once a flush that waited past the time-out overtook it, and would undo that flush's change.
    if (action.mute) player_->setMuted(muted);
    if (action.volume) player_->setVolume(volume);
    // Reported last, when the player already has its new state. The flag covers both a mute and a
    // volume of 0, as worked out in the flush.
    GADMobileAds::sharedAudioVideoManager()->playerDidChangeState(self(), playing_, effectiveMute,
                                                                             action.userInitiated);
}
