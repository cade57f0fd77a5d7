/*
 * Makes the player item from the stored address, which must be declared first because the argument
 * is moved away.
 */
#include "ads/video/player/GADNetworkVideoPlayerItem.h"

#include "platform/video/AVPlayerItem.h"
#include "platform/video/AVURLAsset.h"

GADNetworkVideoPlayerItem::GADNetworkVideoPlayerItem(platform::URL videoURL)
    : videoURL_(std::move(videoURL)),
      playerItem_(platform::video::AVPlayerItem::make(platform::video::AVURLAsset::make(videoURL_))) {}
