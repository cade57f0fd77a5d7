#pragma once
// The buffering and loading parameters of one creative video player, precache download or gcache
// load: the SDK-wide setting "video_configuration" with the per-ad dictionary laid over it. The
// four buffer intervals are live (the creative may change them while the video plays); every
// other value is fixed once made. Intervals are seconds; -1 in a count or size means no limit.
//
// Per-ad names are read as written, else in lower case (the action bridge lower-cases them).
// A value counts when it is a number or a numeric text; anything else leaves the default.
//
// Thread-safety: the four buffer intervals are written on the configuration's lock queue
// (asynchronously) and read synchronously on it; the other values are read without a lock.

#include <cstdint>
#include <memory>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Value.h"

class GADVideoConfiguration : public std::enable_shared_from_this<GADVideoConfiguration> {
public:
    static std::shared_ptr<GADVideoConfiguration> make(const platform::Value::Dictionary& perAd = {});

    // Later buffer intervals from the creative; names it leaves out keep their values.
    void updateDynamicConfigurationWithDictionary(const platform::Value::Dictionary& dictionary);

    double minBufferTimeInterval() const;
    double maxBufferTimeInterval() const;
    double bufferForPlaybackTimeInterval() const;
    double bufferForPlaybackAfterRebufferTimeInterval() const;

    bool enableAVPlayerPlaybackBuffering() const { return enableAVPlayerPlaybackBuffering_; }
    bool enableAdvanceBufferingControl() const { return enableAdvanceBufferingControl_; }
    bool enableInMemoryVideoBuffer() const { return enableInMemoryVideoBuffer_; }
    bool videoBufferShouldIgnoreCanPlayThrough() const { return videoBufferShouldIgnoreCanPlayThrough_; }
    int64_t precacheMaxBufferBytes() const { return precacheMaxBufferBytes_; }
    double videoAssetLoaderMaxDownloadWaitTimeInterval() const { return videoAssetLoaderMaxDownloadWaitTimeInterval_; }
    int64_t videoAssetLoaderMaxContentSizeInBytes() const { return videoAssetLoaderMaxContentSizeInBytes_; }
    int64_t videoAssetMaxLoadableChunkSizeInBytes() const { return videoAssetMaxLoadableChunkSizeInBytes_; }
    int64_t assetLoadingPlayerItemMaxContentLoadingFailedAttempts() const {
        return assetLoadingPlayerItemMaxContentLoadingFailedAttempts_;
    }
    int64_t assetLoadingPlayerItemMaxDataLoadingFailedAttempts() const {
        return assetLoadingPlayerItemMaxDataLoadingFailedAttempts_;
    }
    double assetLoadingPlayerItemRefreshInterval() const { return assetLoadingPlayerItemRefreshInterval_; }
    int64_t assetLoadingPlayerItemNoBufferUpdateMaxContentSize() const {
        return assetLoadingPlayerItemNoBufferUpdateMaxContentSize_;
    }
    double precacheUpdateCheckIntervals() const { return precacheUpdateCheckIntervals_; }
    int64_t videoPlayerID() const { return videoPlayerID_; }

    // A snapshot under the per-ad names (intervals in milliseconds); made into a configuration
    // again, it gives the same values.
    platform::Value::Dictionary dictionary() const;

private:
    GADVideoConfiguration();
    void loadStatic(const platform::Value::Dictionary& perAd);
    // On the lock queue, or before the configuration is shared.
    void loadDynamic(const platform::Value::Dictionary& dictionary);

    const std::shared_ptr<platform::DispatchQueue> lockQueue_;

    // Lock queue.
    double minBufferTimeInterval_ = 0;
    double maxBufferTimeInterval_ = 0;
    double bufferForPlaybackTimeInterval_ = 0;
    double bufferForPlaybackAfterRebufferTimeInterval_ = 0;

    // Fixed once made.
    bool enableAVPlayerPlaybackBuffering_ = true;
    bool enableAdvanceBufferingControl_ = false;
    bool enableInMemoryVideoBuffer_ = false;
    bool videoBufferShouldIgnoreCanPlayThrough_ = false;
    int64_t precacheMaxBufferBytes_ = -1;
    double videoAssetLoaderMaxDownloadWaitTimeInterval_ = 0;
    int64_t videoAssetLoaderMaxContentSizeInBytes_ = -1;
    int64_t videoAssetMaxLoadableChunkSizeInBytes_ = -1;
    int64_t assetLoadingPlayerItemMaxContentLoadingFailedAttempts_ = 1;
    int64_t assetLoadingPlayerItemMaxDataLoadingFailedAttempts_ = -1;
    double assetLoadingPlayerItemRefreshInterval_ = 0;
    int64_t assetLoadingPlayerItemNoBufferUpdateMaxContentSize_ = -1;
    double precacheUpdateCheckIntervals_ = 0;
    int64_t videoPlayerID_ = -1;
};
