#pragma once
// What a video player needs of its item source: the item, the video's address, whether the
// bytes come from the creative cache, and byte counts for the creative's quality reports.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/URL.h"

namespace platform::video {
class AVPlayerItem;
}

class GADAVPlayerItemProvider {
public:
    virtual ~GADAVPlayerItemProvider() = default;
    virtual std::optional<platform::URL> videoURL() const = 0;
    virtual std::shared_ptr<platform::video::AVPlayerItem> playerItem() const = 0;
    virtual bool gcacheUsed() const = 0;
    virtual bool gcacheHit() const = 0;
    virtual bool gcacheDownloaded() const = 0;
    virtual int64_t totalBytes() const = 0;
    virtual int64_t cachedBytes() const = 0;
    virtual int64_t loadedBytes() const = 0;
    virtual std::string MIMEType() const = 0;
};
