/*
 * Turns one read into a chain of ranged loading requests, one at a time, and passes their bytes to
 * a client. read() stamps the chain with the caller's generation, and answers stamped with a
 * replaced one are dropped. A finished request ends the read, starts the next request or, while
 * suspended, leaves that to resume(). State is guarded by mutex_, but the loader and the client
 * are called after it is released, so that a call back into this object does not deadlock.
 */
#include "platform/video/ResourceLoaderByteSource.h"

#include <algorithm>

#include "platform/video/AVAssetResourceLoader.h"

namespace platform::video {

std::shared_ptr<ResourceLoaderByteSource> ResourceLoaderByteSource::make(URL url,
                                                                         std::shared_ptr<AVAssetResourceLoader> loader,
                                                                         std::weak_ptr<ByteSourceClient> client) {
    return std::shared_ptr<ResourceLoaderByteSource>(
        new ResourceLoaderByteSource(std::move(url), std::move(loader), std::move(client)));
}

ResourceLoaderByteSource::~ResourceLoaderByteSource() { cancel(); }

// Each call needs a fresh generation, or late answers of the old request would pass for the new
// read's. The first request goes out even while suspended; suspension holds back only later ones.
void ResourceLoaderByteSource::read(uint64_t offset, uint64_t generation) {
    std::shared_ptr<AVAssetResourceLoadingRequest> old, next;
    std::optional<uint64_t> pastTheEnd;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        old = std::move(request_);
        generation_ = generation;
        offset_ = offset;
        lengthSent_ = false;
        waitingForResume_ = false;
        // With a known length of 1000, a read at 1000 makes no request: the length is reported,
        // then the end.
        if (length_ && offset >= *length_) {
            pastTheEnd = length_;
            lengthSent_ = true;
        } else {
            next = nextRequestLocked();
        }
    }
    if (old) loader_->cancel(old);
    if (pastTheEnd) {
        if (auto client = client_.lock()) {
            client->byteSourceDidLearnLength(generation, pastTheEnd);
            client->byteSourceDidFinish(generation, std::nullopt);
        }
    }
    submit(std::move(next));
}

std::shared_ptr<AVAssetResourceLoadingRequest> ResourceLoaderByteSource::nextRequestLocked() {
    const uint64_t generation = generation_;
    int64_t length = informationKnown_ ? kRequestLength : kInformationRequestLength;
    // Length 2,500,000 at offset 2,097,152 leaves 402,848 bytes to ask for. The inner min keeps an
    // offset beyond the length from wrapping the subtraction.
    if (length_) length = static_cast<int64_t>(std::min<uint64_t>(kRequestLength, *length_ - std::min(*length_, offset_)));
    std::weak_ptr<ResourceLoaderByteSource> weak = shared_from_this();
    AVAssetResourceLoadingRequest::Receiver receiver;
    // No generation check here: the length belongs to the resource, so an answer to a replaced
    // read still counts. Zero or less leaves it unknown.
    receiver.contentInformation = [weak](const std::string&, int64_t contentLength, bool) {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->mutex_);
        self->informationKnown_ = true;
        if (contentLength > 0) self->length_ = static_cast<uint64_t>(contentLength);
    };
    receiver.data = [weak, generation](const uint8_t* data, size_t size) {
        auto self = weak.lock();
        auto client = self ? self->client_.lock() : nullptr;
        if (!client) return;
        std::optional<uint64_t> length;
        bool sendLength = false;
        {
            std::lock_guard lock(self->mutex_);
            if (self->cancelled_ || generation != self->generation_) return;
            sendLength = !self->lengthSent_;
            self->lengthSent_ = true;
            length = self->length_;
            // Advancing by what arrived makes the next request start right after the last byte
            // received.
            self->offset_ += size;
        }
        if (sendLength) client->byteSourceDidLearnLength(generation, length);
        client->byteSourceDidReceive(generation, data, size);
    };
    receiver.finished = [weak, generation](const std::optional<Error>& error) {
        if (auto self = weak.lock()) self->requestFinished(generation, error);
    };
    requestEnd_ = offset_ + static_cast<uint64_t>(std::max<int64_t>(length, 0));
    URLRequest request(url_);
    // Range ends are inclusive: offset 0 with length 2 asks for bytes=0-1, while requestEnd_ is 2.
    request.setValueForHTTPHeaderField("bytes=" + std::to_string(offset_) + "-" +
                                           std::to_string(offset_ + static_cast<uint64_t>(std::max<int64_t>(length, 1)) - 1),
                                       "Range");
    request_ = AVAssetResourceLoadingRequest::make(std::move(request), !informationKnown_, static_cast<int64_t>(offset_),
                                                   length, false, std::move(receiver));
    return request_;
}

void ResourceLoaderByteSource::submit(std::shared_ptr<AVAssetResourceLoadingRequest> request) {
    if (request) loader_->submit(request);
}

void ResourceLoaderByteSource::requestFinished(uint64_t generation, const std::optional<Error>& error) {
    auto client = client_.lock();
    std::shared_ptr<AVAssetResourceLoadingRequest> next;
    std::optional<uint64_t> length;
    bool sendLength = false, ended = false;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || generation != generation_ || !client) return;
        request_.reset();
        sendLength = !lengthSent_;
        lengthSent_ = true;
        // With a known length, a short answer only leads to another request from offset_. Without
        // one, a request for bytes 2 to 1048577 that stops earlier ends the read.
        length = length_;
        // Without a known length, a request answered short is the end of the resource.
        ended = error || (length_ ? offset_ >= *length_ : offset_ < requestEnd_);
        if (!ended) {
            if (suspended_) waitingForResume_ = true;
            else next = nextRequestLocked();
        }
    }
    if (sendLength) client->byteSourceDidLearnLength(generation, length);
    if (ended) client->byteSourceDidFinish(generation, error);
    submit(std::move(next));
}

void ResourceLoaderByteSource::suspend() {
    std::lock_guard lock(mutex_);
    suspended_ = true;
}

void ResourceLoaderByteSource::resume() {
    std::shared_ptr<AVAssetResourceLoadingRequest> next;
    {
        std::lock_guard lock(mutex_);
        suspended_ = false;
        // If no request finished while suspended, the one in flight continues the chain when it
        // ends, so nothing is started here.
        if (cancelled_ || !waitingForResume_) return;
        waitingForResume_ = false;
        next = nextRequestLocked();
    }
    submit(std::move(next));
}

void ResourceLoaderByteSource::cancel() {
    std::shared_ptr<AVAssetResourceLoadingRequest> old;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        // Final: read() and resume() do nothing from here on.
        cancelled_ = true;
        old = std::move(request_);
    }
    if (old) loader_->cancel(old);
}

}  // namespace platform::video
