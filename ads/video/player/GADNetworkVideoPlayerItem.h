#pragma once
// The item source of a video that the platform fetches itself from its address (our network
// stack, ranged requests). Nothing about it changes once made.

#include "ads/video/player/GADAVPlayerItemProvider.h"

class GADNetworkVideoPlayerItem : public GADAVPlayerItemProvider {
public:
    explicit GADNetworkVideoPlayerItem(platform::URL videoURL);

    std::optional<platform::URL> videoURL() const override { return videoURL_; }
    std::shared_ptr<platform::video::AVPlayerItem> playerItem() const override { return playerItem_; }
    bool gcacheUsed() const override { return false; }
    bool gcacheHit() const override { return false; }
    bool gcacheDownloaded() const override { return false; }
    int64_t totalBytes() const override { return -1; }
    int64_t cachedBytes() const override { return 0; }
    int64_t loadedBytes() const override { return 0; }
    std::string MIMEType() const override { return "UNKNOWN"; }

private:
    const platform::URL videoURL_;
    const std::shared_ptr<platform::video::AVPlayerItem> playerItem_;
};
