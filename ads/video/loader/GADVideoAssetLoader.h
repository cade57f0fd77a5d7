#pragma once
// Hands out file-backed downloads of one video for the bytes a player asks for: the cached main
// download when it holds (or will soon hold) the offset from byte 0, else the current ranged
// download, else a new ranged download from that offset ("Range: bytes=N-") into a new file
// "VideoAsset/video_asset_<n>.cache". At most one ranged download at a time; the totals of the
// replaced ones are kept. The "VideoAsset" folder is emptied once per process, before the first
// ranged download.
//
// Thread-safe: the loader's fields are guarded by its lock queue (synchronous reads); the file
// counter is atomic.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/net/URL.h"

class GADResourceBuffer;
class GADVideoConfiguration;

inline constexpr const char* kGADVideoAssetDirectoryName = "VideoAsset";

class GADVideoAssetLoader {
public:
    // A "gcache" address is replaced by the network address it names.
    static std::shared_ptr<GADVideoAssetLoader> make(const platform::URL& videoURL,
                                                     std::shared_ptr<GADResourceBuffer> mainResourceBuffer,
                                                     std::shared_ptr<GADVideoConfiguration> configuration);

    struct Buffer {
        std::shared_ptr<GADResourceBuffer> buffer;
        int64_t startingByteOffset = 0;
    };
    // The download that serves `loadingByteOffset`; an error when a new one cannot be made.
    std::optional<Buffer> getResourceBuffer(int64_t loadingByteOffset, platform::Error* error);
    // Cancels a ranged download (never the main one).
    void finishedUsingResourceBuffer(const std::shared_ptr<GADResourceBuffer>& buffer);

    uint64_t mainBufferedContentSize() const;
    bool mainBufferDownloaded() const;
    int64_t loadedBytes() const;
    // -1 while no length is known.
    int64_t contentLength();
    std::optional<std::string> contentType();

private:
    GADVideoAssetLoader(platform::URL sourceURL, std::shared_ptr<GADResourceBuffer> mainResourceBuffer,
                        std::shared_ptr<GADVideoConfiguration> configuration);

    const platform::URL sourceURL_;
    const std::shared_ptr<GADResourceBuffer> mainResourceBuffer_;
    const std::shared_ptr<GADVideoConfiguration> videoConfiguration_;
    const std::shared_ptr<platform::DispatchQueue> lockQueue_;

    // Lock queue.
    std::shared_ptr<GADResourceBuffer> resourceBuffer_;
    int64_t resourceBufferStartingByteOffset_ = 0;
    uint64_t replacedBuffersBufferedContentSize_ = 0;
    int64_t maxContentLength_ = -1;
    std::optional<std::string> cachedContentType_;
};
