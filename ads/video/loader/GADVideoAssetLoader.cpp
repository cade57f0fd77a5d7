/*
 * Answers a read at a byte offset with a download that can serve it, and keeps byte totals, length
 * and type across the downloads it has used. getResourceBuffer tries the main buffer, then the
 * current ranged one, and only then creates a file and starts a new request. A ranged buffer that
 * gets replaced leaves its size, length and type in the loader's fields, so the later queries
 * still count it. The main buffer pointer is const and is read without the lock queue; the ranged
 * fields are touched only inside lockQueue_->sync, and such a block must not call a method that
 * syncs again, as the serial queue would deadlock.
 */
#include "ads/video/loader/GADVideoAssetLoader.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "ads/core/cache/GADCacheDirectories.h"
#include "ads/core/cache/GADGCache.h"
#include "ads/core/cache/GADResourceBuffer.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/video/config/GADVideoConfiguration.h"

namespace {

constexpr int64_t kFileNotCreatedErrorCode = 9;

// Files of an earlier run are of no use to this one.
void emptyVideoAssetDirectoryOnce() {
    // A second emptying would delete files that loaders made earlier in this process are still
    // using. Threads arriving together wait in call_once until the first has finished, so no
    // loader can create a file before the folder is emptied.
    static std::once_flag once;
    std::call_once(once, [] { GADRemoveSDKCacheDirectory(kGADVideoAssetDirectoryName); });
}

// A new empty "video_asset_<n>.cache".
std::optional<platform::URL> createVideoAssetFile(platform::Error* error) {
    // Shared by all loaders, so two of them never pick the same name: the first file is
    // video_asset_0.cache, the next video_asset_1.cache. A number is used up even when its file
    // cannot be created.
    static std::atomic<long> counter{0};
    std::optional<platform::URL> directory = GADSDKCacheDirectoryURL(kGADVideoAssetDirectoryName, error);
    if (!directory) return std::nullopt;
    const std::string path = directory->path() + "/video_asset_" + std::to_string(counter++) + ".cache";
    auto fileURL = platform::URL::fileURLWithPath(path);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file || !fileURL) {
        if (error) {
            *error = GADInternalErrorWithCode(kFileNotCreatedErrorCode, "Fail to create file with empty content at URL " +
                                                                            (fileURL ? fileURL->absoluteString() : path));
        }
        return std::nullopt;
    }
    return fileURL;
}

}  // namespace

std::shared_ptr<GADVideoAssetLoader> GADVideoAssetLoader::make(const platform::URL& videoURL,
                                                               std::shared_ptr<GADResourceBuffer> mainResourceBuffer,
                                                               std::shared_ptr<GADVideoConfiguration> configuration) {
    emptyVideoAssetDirectoryOnce();
    platform::URL source = GADURLFromGCacheURL(videoURL).value_or(videoURL);
    return std::shared_ptr<GADVideoAssetLoader>(
        new GADVideoAssetLoader(std::move(source), std::move(mainResourceBuffer), std::move(configuration)));
}

GADVideoAssetLoader::GADVideoAssetLoader(platform::URL sourceURL, std::shared_ptr<GADResourceBuffer> mainResourceBuffer,
                                         std::shared_ptr<GADVideoConfiguration> configuration)
    : sourceURL_(std::move(sourceURL)),
      mainResourceBuffer_(std::move(mainResourceBuffer)),
      videoConfiguration_(std::move(configuration)),
      lockQueue_(platform::DispatchQueue::makeSerial("com.zivire.vorov.n.video-asset-loader",
                                                     platform::QoS::UserInitiated)) {}

std::optional<GADVideoAssetLoader::Buffer> GADVideoAssetLoader::getResourceBuffer(int64_t loadingByteOffset,
                                                                                  platform::Error* error) {
    const double budget = videoConfiguration_->videoAssetLoaderMaxDownloadWaitTimeInterval();
    if (GADResourceBufferCanServe(mainResourceBuffer_, 0, loadingByteOffset, budget))
        return Buffer{mainResourceBuffer_, 0};
    // Buffer and starting offset are copied in one block, so the pair always belongs together. The
    // check below then runs outside the queue on a copy that keeps the buffer alive.
    Buffer current;
    lockQueue_->sync([&] { current = {resourceBuffer_, resourceBufferStartingByteOffset_}; });
    if (GADResourceBufferCanServe(current.buffer, current.startingByteOffset, loadingByteOffset, budget)) return current;

    platform::URLRequest request(sourceURL_);
    // The range is open-ended: offset 1048576 gives "bytes=1048576-", which asks for everything
    // from that byte to the end.
    request.setValueForHTTPHeaderField("bytes=" + std::to_string(loadingByteOffset) + "-", "Range");
    // Created before any field changes, so a failure here leaves the current ranged buffer in
    // place.
    std::optional<platform::URL> fileURL = createVideoAssetFile(error);
    if (!fileURL) return std::nullopt;
    std::shared_ptr<GADResourceBuffer> buffer;
    lockQueue_->sync([&] {
        // Folds the outgoing buffer into the kept values before the pointer is overwritten. With
        // 300 bytes buffered, the replaced total grows by 300 and loadedBytes() does not drop when
        // the new, empty buffer takes over.
        if (resourceBuffer_) {
            replacedBuffersBufferedContentSize_ += resourceBuffer_->bufferedContentSize();
            maxContentLength_ = std::max(maxContentLength_, resourceBuffer_->contentLength());
            if (!cachedContentType_ && !resourceBuffer_->contentType().empty())
                cachedContentType_ = resourceBuffer_->contentType();
        }
        buffer = GADResourceBuffer::make(request, *fileURL, GADResourceBuffer::FileRemoval::RemoveOnDestruction);
        resourceBuffer_ = buffer;
        resourceBufferStartingByteOffset_ = loadingByteOffset;
    });
    // The byte cap is set before start(), so the download never runs without it.
    buffer->setMaxBytes(videoConfiguration_->videoAssetLoaderMaxContentSizeInBytes());
    buffer->start();
    return Buffer{buffer, loadingByteOffset};
}

void GADVideoAssetLoader::finishedUsingResourceBuffer(const std::shared_ptr<GADResourceBuffer>& buffer) {
    if (!buffer || buffer == mainResourceBuffer_) return;
    // Every byte is in: the download is done and only its completion is still on its way. Cancelling
    // it now would fail it, and the next request would fetch the whole video again.
    const int64_t length = buffer->contentLength();
    // The test for a positive length matters: with length 0, an empty buffer would pass the size
    // comparison and count as complete.
    if (length > 0 && buffer->bufferedContentSize() >= static_cast<uint64_t>(length)) return;
    // A download still running is invalid from now on, not once the cancellation lands: let go, it
    // is never handed out again, where its failure would count against the player. A finished
    // one keeps serving.
    if (!buffer->completed()) buffer->setValid(false);
    // resourceBuffer_ is not cleared, so the bytes of a cancelled download still count in
    // loadedBytes() until the next replacement folds them in.
    buffer->cancelWithError(GADInternalErrorWithCode(GADInternalErrorGeneral, "Video asset download no longer needed."));
}

uint64_t GADVideoAssetLoader::mainBufferedContentSize() const {
    return mainResourceBuffer_ ? mainResourceBuffer_->bufferedContentSize() : 0;
}

bool GADVideoAssetLoader::mainBufferDownloaded() const {
    return mainResourceBuffer_ && mainResourceBuffer_->downloaded();
}

// Adds the main, replaced and current sizes: 500, 300 and 200 give 1000. This is a sum of what the
// downloads hold, so a byte fetched by two of them counts twice.
int64_t GADVideoAssetLoader::loadedBytes() const {
    int64_t loaded = static_cast<int64_t>(mainBufferedContentSize());
    lockQueue_->sync([&] {
        loaded += static_cast<int64_t>(replacedBuffersBufferedContentSize_);
        if (resourceBuffer_) loaded += static_cast<int64_t>(resourceBuffer_->bufferedContentSize());
    });
    return loaded;
}

// The largest length seen wins and never shrinks: after a buffer that reported 1000, a new one
// still without a length leaves the answer at 1000. A length of 0 is reported as -1.
int64_t GADVideoAssetLoader::contentLength() {
    int64_t length = -1;
    lockQueue_->sync([&] {
        if (mainResourceBuffer_) maxContentLength_ = std::max(maxContentLength_, mainResourceBuffer_->contentLength());
        if (resourceBuffer_) maxContentLength_ = std::max(maxContentLength_, resourceBuffer_->contentLength());
        length = maxContentLength_ > 0 ? maxContentLength_ : -1;
    });
    return length;
}

// The first non-empty type found is kept for good, looking at the main buffer before the ranged
// one. A type already taken from a ranged buffer is not replaced when the main buffer learns its
// own later.
std::optional<std::string> GADVideoAssetLoader::contentType() {
    std::optional<std::string> type;
    lockQueue_->sync([&] {
        if (!cachedContentType_ && mainResourceBuffer_ && !mainResourceBuffer_->contentType().empty())
            cachedContentType_ = mainResourceBuffer_->contentType();
        if (!cachedContentType_ && resourceBuffer_ && !resourceBuffer_->contentType().empty())
            cachedContentType_ = resourceBuffer_->contentType();
        type = cachedContentType_;
    });
    return type;
}
