#pragma once
// Reads an asset's bytes through its resource loader delegate: the first request asks for the
// content information with the first kInformationRequestLength bytes; then data requests of at
// most kRequestLength bytes, never past the content length, follow one another while the
// pipeline wants more (a delegate may hold a request open until all its bytes exist, so asking
// past the end would never finish). A new read cancels the request in flight. A delegate that
// gives no content length is read to the end of its data requests' answers.

#include <memory>
#include <mutex>
#include <optional>

#include "platform/net/URL.h"
#include "platform/video/ByteSource.h"

namespace platform::video {

class AVAssetResourceLoader;
class AVAssetResourceLoadingRequest;

class ResourceLoaderByteSource : public ByteSource, public std::enable_shared_from_this<ResourceLoaderByteSource> {
public:
    static constexpr int64_t kInformationRequestLength = 2;
    static constexpr int64_t kRequestLength = 1024 * 1024;

    static std::shared_ptr<ResourceLoaderByteSource> make(URL url, std::shared_ptr<AVAssetResourceLoader> loader,
                                                          std::weak_ptr<ByteSourceClient> client);
    ~ResourceLoaderByteSource() override;

    void read(uint64_t offset, uint64_t generation) override;
    void suspend() override;
    void resume() override;
    void cancel() override;

private:
    ResourceLoaderByteSource(URL url, std::shared_ptr<AVAssetResourceLoader> loader, std::weak_ptr<ByteSourceClient> client)
        : url_(std::move(url)), loader_(std::move(loader)), client_(std::move(client)) {}
    // With mutex_ held: makes the request for the current offset; returns it to be submitted.
    std::shared_ptr<AVAssetResourceLoadingRequest> nextRequestLocked();
    void submit(std::shared_ptr<AVAssetResourceLoadingRequest> request);
    void requestFinished(uint64_t generation, const std::optional<Error>& error);

    const URL url_;
    const std::shared_ptr<AVAssetResourceLoader> loader_;
    const std::weak_ptr<ByteSourceClient> client_;
    std::mutex mutex_;
    std::shared_ptr<AVAssetResourceLoadingRequest> request_;  // guarded by mutex_
    std::optional<uint64_t> length_;                          // guarded by mutex_
    bool informationKnown_ = false;                           // guarded by mutex_
    bool lengthSent_ = false;                                 // guarded by mutex_
    uint64_t generation_ = 0;                                 // guarded by mutex_
    uint64_t offset_ = 0;                                     // guarded by mutex_
    uint64_t requestEnd_ = 0;                                 // guarded by mutex_: past the request's last byte
    bool waitingForResume_ = false;                           // guarded by mutex_
    bool suspended_ = false;                                  // guarded by mutex_
    bool cancelled_ = false;                                  // guarded by mutex_
};

}  // namespace platform::video
