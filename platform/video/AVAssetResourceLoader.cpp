/*
 * Carries loading requests from the player to an application's delegate and the delegate's answers
 * back to the player. The loader offers a request on the delegate's queue; the delegate fills in
 * the content information, pushes bytes through the data request and finishes, and each step
 * reaches the player through the request's receiver. One mutex per request guards its information,
 * its offset and its finished and cancelled flags, so answers may come from different threads.
 * Content information must be set before the first bytes or the finish, because it is handed on
 * once at that point.
 */
#include "platform/video/AVAssetResourceLoader.h"

#include <algorithm>

#include "platform/video/VideoErrors.h"

namespace platform::video {

std::string AVAssetResourceLoadingContentInformationRequest::contentType() const {
    std::lock_guard lock(mutex_);
    return contentType_;
}
void AVAssetResourceLoadingContentInformationRequest::setContentType(std::string type) {
    std::lock_guard lock(mutex_);
    contentType_ = std::move(type);
}
int64_t AVAssetResourceLoadingContentInformationRequest::contentLength() const {
    std::lock_guard lock(mutex_);
    return contentLength_;
}
void AVAssetResourceLoadingContentInformationRequest::setContentLength(int64_t length) {
    std::lock_guard lock(mutex_);
    contentLength_ = length;
}
bool AVAssetResourceLoadingContentInformationRequest::isByteRangeAccessSupported() const {
    std::lock_guard lock(mutex_);
    return byteRangeAccessSupported_;
}
void AVAssetResourceLoadingContentInformationRequest::setByteRangeAccessSupported(bool supported) {
    std::lock_guard lock(mutex_);
    byteRangeAccessSupported_ = supported;
}

int64_t AVAssetResourceLoadingDataRequest::currentOffset() const {
    std::lock_guard lock(owner_.mutex_);
    return currentOffset_;
}

void AVAssetResourceLoadingDataRequest::respondWithData(const std::vector<uint8_t>& data) {
    respondWithData(data.data(), data.size());
}

void AVAssetResourceLoadingDataRequest::respondWithData(const uint8_t* data, size_t size) { owner_.deliver(data, size); }

std::shared_ptr<AVAssetResourceLoadingRequest> AVAssetResourceLoadingRequest::make(URLRequest request,
                                                                                   bool wantsContentInformation,
                                                                                   int64_t offset, int64_t length,
                                                                                   bool toEnd, Receiver receiver) {
    // The constructors are private to this class and its friends, so plain new is used here
    // instead of make_shared.
    std::shared_ptr<AVAssetResourceLoadingRequest> made(new AVAssetResourceLoadingRequest(std::move(request)));
    // The information object borrows the request's mutex, so its setters and the hand-over to the
    // receiver exclude each other.
    if (wantsContentInformation)
        made->information_.reset(new AVAssetResourceLoadingContentInformationRequest(made->mutex_));
    // The data part exists for every request, which lets deliver use it without a null test. A
    // negative offset or length becomes 0.
    made->data_.reset(new AVAssetResourceLoadingDataRequest(*made, std::max<int64_t>(offset, 0),
                                                            std::max<int64_t>(length, 0), toEnd));
    made->receiver_ = std::move(receiver);
    return made;
}

// The flag is set even without a callback, so values set after the first hand-over never reach the
// receiver. The fields are read directly because the public getters would lock the mutex that is
// already held.
void AVAssetResourceLoadingRequest::passContentInformationLocked() {
    if (!information_ || informationPassed_) return;
    informationPassed_ = true;
    if (receiver_.contentInformation)
        receiver_.contentInformation(information_->contentType_, information_->contentLength_,
                                     information_->byteRangeAccessSupported_);
}

// Receiver callbacks run with the mutex held, which keeps chunks in order and stops a cancel from
// slipping in between; they must not call back into this request.
void AVAssetResourceLoadingRequest::deliver(const uint8_t* data, size_t size) {
    std::lock_guard lock(mutex_);
    if (finished_ || cancelled_ || size == 0) return;
    passContentInformationLocked();
    if (!data_->toEnd_) {
        // For offset 100, length 50 and a current offset of 140, 10 bytes are left, so a chunk of
        // 30 is cut to 10. Once the range is full nothing is left and the chunk is dropped.
        const int64_t left = data_->requestedOffset_ + data_->requestedLength_ - data_->currentOffset_;
        size = static_cast<size_t>(std::clamp<int64_t>(left, 0, static_cast<int64_t>(size)));
    }
    if (size == 0) return;
    data_->currentOffset_ += static_cast<int64_t>(size);
    if (receiver_.data) receiver_.data(data, size);
}

void AVAssetResourceLoadingRequest::finishLoading() {
    std::lock_guard lock(mutex_);
    if (finished_ || cancelled_) return;
    // A request that only asked for information gets no data, so this is where its information
    // goes out.
    passContentInformationLocked();
    finished_ = true;
    if (receiver_.finished) receiver_.finished(std::nullopt);
    // Dropping the callbacks also releases whatever they captured.
    receiver_ = {};
}

void AVAssetResourceLoadingRequest::finishLoadingWithError(Error error) {
    std::lock_guard lock(mutex_);
    if (finished_ || cancelled_) return;
    finished_ = true;
    if (receiver_.finished) receiver_.finished(error);
    receiver_ = {};
}

bool AVAssetResourceLoadingRequest::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool AVAssetResourceLoadingRequest::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// The receiver's finished callback is not called on cancellation; a request that has already
// finished keeps that result.
void AVAssetResourceLoadingRequest::cancel() {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    cancelled_ = true;
    receiver_ = {};
}

std::shared_ptr<AVAssetResourceLoader> AVAssetResourceLoader::make() {
    return std::shared_ptr<AVAssetResourceLoader>(new AVAssetResourceLoader());
}

void AVAssetResourceLoader::setDelegate(std::weak_ptr<AVAssetResourceLoaderDelegate> delegate,
                                        std::shared_ptr<DispatchQueue> queue) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
    queue_ = std::move(queue);
}

std::shared_ptr<AVAssetResourceLoaderDelegate> AVAssetResourceLoader::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

std::shared_ptr<DispatchQueue> AVAssetResourceLoader::delegateQueue() const {
    std::lock_guard lock(mutex_);
    return queue_ ? queue_ : DispatchQueue::main();
}

// The queue is chosen now but the delegate is looked up when the block runs, so a delegate
// replaced in between gets the request. The loader is held weakly, the request strongly.
void AVAssetResourceLoader::submit(const std::shared_ptr<AVAssetResourceLoadingRequest>& request) {
    std::weak_ptr<AVAssetResourceLoader> weak = shared_from_this();
    delegateQueue()->async([weak, request] {
        auto loader = weak.lock();
        if (!loader || request->isCancelled()) return;
        auto delegate = loader->delegate();
        if (!delegate || !delegate->shouldWaitForLoadingOfRequestedResource(*loader, request))
            request->finishLoadingWithError(videoError(AVErrorFileFormatNotRecognized,
                                                       "No delegate takes the loading of " +
                                                           (request->request().url() ? request->request().url()->absoluteString()
                                                                                     : std::string())));
    });
}

void AVAssetResourceLoader::cancel(const std::shared_ptr<AVAssetResourceLoadingRequest>& request) {
    if (request->isFinished() || request->isCancelled()) return;
    // Marked before the block is queued, so an offer from submit that has not run yet sees the
    // cancellation and skips the delegate.
    request->cancel();
    std::weak_ptr<AVAssetResourceLoader> weak = shared_from_this();
    delegateQueue()->async([weak, request] {
        auto loader = weak.lock();
        if (!loader) return;
        if (auto delegate = loader->delegate()) delegate->didCancelLoadingRequest(*loader, request);
    });
}

}  // namespace platform::video
