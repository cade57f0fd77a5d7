#pragma once
// Lets an application supply an asset's bytes itself: for a URL whose scheme the player cannot
// fetch, the player asks the asset's resource loader delegate, on the delegate's queue, to take
// each loading request. A request may ask for content information (type, length, whether byte
// ranges can be read) and for data (a range of bytes, or everything from an offset to the end).
// The delegate answers with respondWithData (any number of times, in order) and ends it with
// finishLoading or finishLoadingWithError, from any thread. When the player no longer needs a
// request (a seek, the item released) it is cancelled and the delegate is told so.
//
// Contract: each request is finished or cancelled once; calls on a request after that are
// ignored. Data past the requested range is cut off at the range's end.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/net/URLRequest.h"

namespace platform::video {

class AVAssetResourceLoadingRequest;

class AVAssetResourceLoadingContentInformationRequest {
public:
    // A uniform type identifier ("public.mpeg-4") or a MIME type.
    std::string contentType() const;
    void setContentType(std::string type);
    int64_t contentLength() const;
    void setContentLength(int64_t length);
    bool isByteRangeAccessSupported() const;
    void setByteRangeAccessSupported(bool supported);

private:
    friend class AVAssetResourceLoadingRequest;
    explicit AVAssetResourceLoadingContentInformationRequest(std::mutex& mutex) : mutex_(mutex) {}
    std::mutex& mutex_;
    std::string contentType_;
    int64_t contentLength_ = 0;
    bool byteRangeAccessSupported_ = false;
};

class AVAssetResourceLoadingDataRequest {
public:
    int64_t requestedOffset() const { return requestedOffset_; }
    // Bytes asked for; meaningless when every byte to the end is asked for.
    int64_t requestedLength() const { return requestedLength_; }
    bool requestsAllDataToEndOfResource() const { return toEnd_; }
    // The offset of the next byte the request waits for.
    int64_t currentOffset() const;
    // The next bytes, from currentOffset.
    void respondWithData(const std::vector<uint8_t>& data);
    void respondWithData(const uint8_t* data, size_t size);

private:
    friend class AVAssetResourceLoadingRequest;
    AVAssetResourceLoadingDataRequest(AVAssetResourceLoadingRequest& owner, int64_t offset, int64_t length, bool toEnd)
        : owner_(owner), requestedOffset_(offset), requestedLength_(length), toEnd_(toEnd), currentOffset_(offset) {}
    AVAssetResourceLoadingRequest& owner_;
    const int64_t requestedOffset_, requestedLength_;
    const bool toEnd_;
    int64_t currentOffset_;
};

class AVAssetResourceLoadingRequest : public Object {
public:
    // What the player hears of the request, from the thread that answers it.
    struct Receiver {
        std::function<void(const std::string& type, int64_t length, bool byteRanges)> contentInformation;
        std::function<void(const uint8_t* data, size_t size)> data;
        std::function<void(const std::optional<Error>& error)> finished;
    };

    static std::shared_ptr<AVAssetResourceLoadingRequest> make(URLRequest request, bool wantsContentInformation,
                                                                int64_t offset, int64_t length, bool toEnd,
                                                                Receiver receiver);

    const URLRequest& request() const { return request_; }
    // Null when the request does not ask for it.
    AVAssetResourceLoadingContentInformationRequest* contentInformationRequest() { return information_.get(); }
    AVAssetResourceLoadingDataRequest* dataRequest() { return data_.get(); }

    void finishLoading();
    void finishLoadingWithError(Error error);
    bool isFinished() const;
    bool isCancelled() const;

    // The player's side: no call reaches the receiver any more.
    void cancel();

private:
    friend class AVAssetResourceLoadingDataRequest;
    explicit AVAssetResourceLoadingRequest(URLRequest request) : request_(std::move(request)) {}
    void deliver(const uint8_t* data, size_t size);
    // With mutex_ held: hands the content information on once.
    void passContentInformationLocked();

    URLRequest request_;
    mutable std::mutex mutex_;
    std::unique_ptr<AVAssetResourceLoadingContentInformationRequest> information_;
    std::unique_ptr<AVAssetResourceLoadingDataRequest> data_;
    Receiver receiver_;
    bool informationPassed_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
};

class AVAssetResourceLoader;

class AVAssetResourceLoaderDelegate {
public:
    virtual ~AVAssetResourceLoaderDelegate() = default;
    // True when the delegate takes the request (and will finish it); false fails the load.
    virtual bool shouldWaitForLoadingOfRequestedResource(AVAssetResourceLoader& loader,
                                                         const std::shared_ptr<AVAssetResourceLoadingRequest>& request) = 0;
    virtual void didCancelLoadingRequest(AVAssetResourceLoader& loader,
                                         const std::shared_ptr<AVAssetResourceLoadingRequest>& request) {}
};

class AVAssetResourceLoader : public std::enable_shared_from_this<AVAssetResourceLoader> {
public:
    static std::shared_ptr<AVAssetResourceLoader> make();

    // The delegate is held weakly; its calls run on `queue` (the main queue when null).
    void setDelegate(std::weak_ptr<AVAssetResourceLoaderDelegate> delegate, std::shared_ptr<DispatchQueue> queue);
    std::shared_ptr<AVAssetResourceLoaderDelegate> delegate() const;
    std::shared_ptr<DispatchQueue> delegateQueue() const;

    // The player's side. Offers the request to the delegate on its queue; a missing delegate or
    // a refusal fails the request.
    void submit(const std::shared_ptr<AVAssetResourceLoadingRequest>& request);
    // Cancels the request and tells the delegate when it had taken it.
    void cancel(const std::shared_ptr<AVAssetResourceLoadingRequest>& request);

private:
    AVAssetResourceLoader() = default;
    mutable std::mutex mutex_;
    std::weak_ptr<AVAssetResourceLoaderDelegate> delegate_;
    std::shared_ptr<DispatchQueue> queue_;
};

}  // namespace platform::video
