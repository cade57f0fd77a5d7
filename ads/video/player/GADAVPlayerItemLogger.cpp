/*
 * Loads a few values of a player item's asset asynchronously and posts them as one notice from the
 * main queue. Starting and stopping set a flag on the main thread, and the flag is read there
 * again when the values arrive. A stop in between therefore holds back the notice without
 * cancelling the load, and so does letting go of the logger, which the blocks hold weakly.
 */
#include "ads/video/player/GADAVPlayerItemLogger.h"

#include "ads/core/logging/GADEventLogger.h"
#include "ads/video/player/GADVideoPlayer.h"
#include "platform/core/DispatchQueue.h"
#include "platform/video/AVPlayerItem.h"
#include "platform/video/AVURLAsset.h"

std::shared_ptr<GADAVPlayerItemLogger> GADAVPlayerItemLogger::make(
    std::shared_ptr<platform::video::AVPlayerItem> playerItem, std::shared_ptr<GADEventContext> context) {
    return std::shared_ptr<GADAVPlayerItemLogger>(new GADAVPlayerItemLogger(std::move(playerItem), std::move(context)));
}

void GADAVPlayerItemLogger::startMonitoring() {
    std::weak_ptr<GADAVPlayerItemLogger> weak = std::static_pointer_cast<GADAVPlayerItemLogger>(shared_from_this());
    platform::runOnMainThread([weak] {
        if (auto self = weak.lock()) self->start();
    });
}

void GADAVPlayerItemLogger::stopMonitoring() {
    std::weak_ptr<GADAVPlayerItemLogger> weak = std::static_pointer_cast<GADAVPlayerItemLogger>(shared_from_this());
    platform::runOnMainThread([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->enabled_ = false;
    });
}

void GADAVPlayerItemLogger::start() {
    // A second start while running does nothing, so it causes no second load.
    if (enabled_) return;
    // Set before the logging check, so a start that the event logger turns down still counts as
    // started until the next stop.
    enabled_ = true;
    if (!GADEventLogger::sharedInstance()->isNotificationLogged(kGADVideoPlayerMetadataAvailableNotification)) return;
    auto asset = playerItem_->asset();
    std::weak_ptr<GADAVPlayerItemLogger> weak = std::static_pointer_cast<GADAVPlayerItemLogger>(shared_from_this());
    // The block holds the asset strongly, so its values can be read even if the item has gone
    // meanwhile.
    asset->loadValuesAsynchronouslyForKeys({"tracks", "duration", "playable"}, [weak, asset] {
        platform::DispatchQueue::main()->async([weak, asset] {
            auto self = weak.lock();
            if (!self || !self->enabled_) return;
            // The first video track supplies the data rate. An asset without one reports 0.
            const auto tracks = asset->tracksWithMediaType(platform::video::AVMediaTypeVideo);
            GADPostNotification(kGADVideoPlayerMetadataAvailableNotification, self,
                                platform::Value::Dictionary{
                                    {"duration_sec", platform::video::CMTimeGetSeconds(asset->duration())},
                                    {"estimated_data_rate_bit_per_second",
                                     tracks.empty() ? 0.0f : tracks.front()->estimatedDataRate()},
                                    {"playable", asset->isPlayable()}});
        });
    });
}
