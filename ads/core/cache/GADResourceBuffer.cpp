/*
 * Streams a URL body into a local file and lets readers take ranges while it grows. Session
 * callbacks pass through a weakly bound shim onto the operation queue, where each chunk is capped,
 * appended on the file queue, and only then counted on the lock queue, which releases the
 * byte-count waiters it satisfies. A download that ends, by error, cap or normal completion, goes
 * through finishWithError, which tears down the session before publishing the outcome. dataTask_
 * being non-null means "in progress", and most steps test it first, so callbacks arriving after
 * the end do nothing.
 */
#include "ads/core/cache/GADResourceBuffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/dispatch/GADScheduler.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/net/GADURLSessionTransaction.h"
#include "ads/core/util/GADJSON.h"
#include "ads/devtools/network/GADNetworkLogger.h"
#include "platform/core/Clock.h"
#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLSession.h"
#include "platform/util/RegularExpression.h"
#include "platform/util/UTF16.h"

using platform::Error;
using platform::Value;

namespace {

constexpr const char* kFileErrorDomain = "NSCocoaErrorDomain";

// The session keeps its delegate until it is invalidated; the shim keeps the buffer only weakly,
// so a buffer nobody holds any more goes away and cancels its download.
class DelegateShim final : public platform::URLSessionDelegate {
public:
    explicit DelegateShim(std::weak_ptr<GADResourceBuffer> buffer) : buffer_(std::move(buffer)) {}

    void didReceiveResponse(platform::URLSession&, const std::shared_ptr<platform::URLSessionDataTask>& task,
                            const std::shared_ptr<const platform::HTTPURLResponse>& response,
                            std::function<void(platform::URLSessionResponseDisposition)> handler) override {
        if (auto buffer = buffer_.lock()) {
            buffer->didReceiveResponse(task, response, std::move(handler));
        } else {
            // The session waits for a disposition before it goes on, so the handler has to be
            // called even when the buffer is gone.
            handler(platform::URLSessionResponseDisposition::Cancel);
        }
    }
    void didReceiveData(platform::URLSession&, const std::shared_ptr<platform::URLSessionDataTask>& task,
                        const std::vector<uint8_t>& data) override {
        if (auto buffer = buffer_.lock()) buffer->didReceiveData(task, data);
    }
    void didCompleteWithError(platform::URLSession&, const std::shared_ptr<platform::URLSessionTask>&,
                              const std::optional<Error>& error) override {
        if (auto buffer = buffer_.lock()) buffer->didCompleteWithError(error);
    }

private:
    std::weak_ptr<GADResourceBuffer> buffer_;
};

// Reads errno, so it has to be called straight after the failing call, before another library call
// can overwrite it.
Error fileError(const std::string& path) {
    return Error::withDescription(kFileErrorDomain, errno == ENOENT ? 4 : 512,
                                  "The file \"" + path + "\" could not be opened: " + std::strerror(errno));
}

// The length a "Content-Range" value names ("bytes 100-199/1000" names 100); 0 when it does not
// match.
int64_t contentRangeLength(const std::string& value) {
    auto expression = platform::RegularExpression::make("bytes\\s+(\\d+)-(\\d+)", platform::NSRegularExpressionCaseInsensitive);
    if (!expression) return 0;
    auto match = expression->firstMatch(value);
    // Range 0 is the whole match and ranges 1 and 2 are the two numbers, so three are needed.
    if (!match || match->numberOfRanges() < 3) return 0;
    auto first = platform::substringWithRange(value, match->rangeAtIndex(1));
    auto last = platform::substringWithRange(value, match->rangeAtIndex(2));
    if (!first || !last) return 0;
    return Value(*last).integerValue() - Value(*first).integerValue() + 1;
}

// Guards the map from identifier to buffer. The entries are weak, so being listed does not keep a
// buffer alive.
std::mutex gLiveBuffersLock;
std::map<std::string, std::weak_ptr<GADResourceBuffer>>& liveBuffers() {
    // Allocated once and never freed, so a buffer destroyed during process exit still finds a map
    // to erase itself from.
    static auto* buffers = new std::map<std::string, std::weak_ptr<GADResourceBuffer>>();
    return *buffers;
}

// A state field read on its lock queue.
template <typename T>
T readOn(const std::shared_ptr<platform::DispatchQueue>& queue, const T& field) {
    T value{};
    queue->sync([&] { value = field; });
    return value;
}

}  // namespace

// Registration and release both build the name here, so a waiter and the post that frees it agree:
// 1024 gives "notify-1024".
std::string GADResourceBufferNotifyName(int64_t byteCount) { return "notify-" + std::to_string(byteCount); }

std::shared_ptr<GADResourceBuffer> GADResourceBuffer::make(platform::URLRequest request, platform::URL fileURL,
                                                           FileRemoval removal) {
    // The constructor is private, which rules out std::make_shared.
    auto buffer = std::shared_ptr<GADResourceBuffer>(new GADResourceBuffer(std::move(request), std::move(fileURL), removal));
    std::lock_guard<std::mutex> lock(gLiveBuffersLock);
    liveBuffers()[buffer->identifier()] = buffer;
    return buffer;
}

std::shared_ptr<GADResourceBuffer> GADResourceBuffer::bufferWithIdentifier(const std::string& identifier) {
    std::lock_guard<std::mutex> lock(gLiveBuffersLock);
    auto it = liveBuffers().find(identifier);
    // lock() gives null for a buffer whose last owner has gone but whose destructor has not yet
    // erased the entry.
    return it == liveBuffers().end() ? nullptr : it->second.lock();
}

// Sets the state a finished download would have, without a session or task. contentLength is
// stored as given and is not compared with the size found on disk, which is what readers are
// limited by.
std::shared_ptr<GADResourceBuffer> GADResourceBuffer::makeComplete(platform::URLRequest request, platform::URL fileURL,
                                                                   std::string contentType, int64_t contentLength,
                                                                   FileRemoval removal) {
    auto buffer = make(std::move(request), std::move(fileURL), removal);
    std::error_code code;
    uint64_t size = std::filesystem::file_size(buffer->fileURL_.path(), code);
    if (code) {
        GADLogErrorEventWithFormat(buffer->context_, "Must not error when reading file. %@", code.message());
        // On failure file_size returns the largest unsigned value, which would make every range
        // look present. With 0, dataWithRange returns nothing and GADResourceBufferCanServe
        // refuses the buffer.
        size = 0;
    }
    buffer->responseHeadersReceived_ = true;
    buffer->completed_ = true;
    buffer->downloaded_ = true;
    buffer->contentType_ = std::move(contentType);
    buffer->contentLength_ = contentLength;
    buffer->bufferedContentSize_ = size;
    return buffer;
}

GADResourceBuffer::GADResourceBuffer(platform::URLRequest request, platform::URL fileURL, FileRemoval removal)
    : removal_(removal),
      operationQueue_(platform::OperationQueue::make("com.zivire.vorov.n.resource-buffer-operations")),
      lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.resource-buffer", GADQueueAttribute::Serial,
                                        GADQualityOfService::UserInitiated)),
      fileReadWriteQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.resource-buffer-file", GADQueueAttribute::Serial,
                                                 GADQualityOfService::UserInitiated)),
      context_(GADEventContext::make(GADEventContext::rootContext(), "resource_buffer")),
      networkLoggingEnabled_(GADNetworkLogger::sharedInstance() && GADNetworkLogger::sharedInstance()->verboseLoggingEnabled()),
      request_(std::move(request)),
      fileURL_(std::move(fileURL)) {
    // One operation at a time turns this queue into a serial lane. Since the session also delivers
    // its callbacks here, session_, dataTask_ and transaction_ need no lock.
    operationQueue_->setMaxConcurrentOperationCount(1);
    operationQueue_->setQualityOfService(platform::QoS::UserInitiated);
}

GADResourceBuffer::~GADResourceBuffer() {
    {
        std::lock_guard<std::mutex> lock(gLiveBuffersLock);
        liveBuffers().erase(identifier());
    }
    // reset() clears dataTask_, so this applies only to a download still running. No completion is
    // posted from here: the shim's weak pointer has already expired.
    if (dataTask_) {
        operationQueue_->cancelAllOperations();
        if (session_) session_->invalidateAndCancel();
    }
    if (removal_ == FileRemoval::RemoveOnDestruction) {
        std::error_code code;
        // Removing a file that does not exist is not an error for std::filesystem::remove, so only
        // real failures are logged.
        std::filesystem::remove(fileURL_.path(), code);
        if (code) {
            GADLogger::sharedInstance().logFeature("0", "error", "Failed to remove file. file: %@ , error: %@",
                                                   fileURL_.absoluteString(), code.message());
        }
    }
}

// Both blocks hold the buffer weakly, so a queued start does not keep an abandoned buffer alive.
// started_ can become true before the operation has run; in that gap the speed is still -1.
void GADResourceBuffer::start() {
    std::weak_ptr<GADResourceBuffer> weakSelf = std::static_pointer_cast<GADResourceBuffer>(shared_from_this());
    lockQueue_->async([weakSelf] {
        if (auto self = weakSelf.lock()) self->started_ = true;
    });
    operationQueue_->addOperation([weakSelf] {
        auto self = weakSelf.lock();
        // Makes repeated calls harmless: during a download dataTask_ is set, and after it
        // completed() is true. reset() queues completed_ from this same operation queue, so a
        // later start cannot miss it.
        if (!self || self->dataTask_ || self->completed()) return;
        // Synchronous, so the start time is in place before the first chunk can be counted.
        self->lockQueue_->sync([&] { self->bufferingStartTimeIntervalSinceBoot_ = GADSecondsSinceBoot(); });
        auto configuration = platform::URLSessionConfiguration::defaultConfiguration();
        // Bypasses the URL cache, so the body is fetched from the network.
        configuration.requestCachePolicy = platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
        // Passing operationQueue_ as the delegate queue is what serialises callbacks with start
        // and cancel. The shim gets a weak pointer because a strong one would form a cycle from
        // buffer to session to delegate and back.
        self->session_ = platform::URLSession::make(configuration, std::make_shared<DelegateShim>(weakSelf),
                                                    self->operationQueue_);
        self->dataTask_ = self->session_->dataTask(self->request_);
        self->dataTask_->setMaximumBodyLength(kGADMaximumResourceBytes);
        if (self->networkLoggingEnabled_) {
            self->transaction_ = GADURLSessionTransaction::make(self->request_, GADEventContext::rootContext(),
                                                                GADURLTransactionNotificationPolicyLoggableBody, nullptr);
            self->transaction_->willSendRequest();
        }
        self->dataTask_->resume();
        // Callbacks wait for this operation to end, so the started post is made before the
        // response-headers one even though the task is already resumed.
        GADPostNotification(kGADResourceBufferStartedNotification, self);
    });
}

// Goes through the operation queue because finishWithError touches the session and task. It takes
// effect only while a task exists: before start has run, or after the download has ended, it
// changes nothing.
void GADResourceBuffer::cancelWithError(const Error& error) {
    std::weak_ptr<GADResourceBuffer> weakSelf = std::static_pointer_cast<GADResourceBuffer>(shared_from_this());
    operationQueue_->addOperation([weakSelf, error] {
        if (auto self = weakSelf.lock()) self->finishWithError(error);
    });
}

void GADResourceBuffer::didReceiveResponse(const std::shared_ptr<platform::URLSessionDataTask>&,
                                           const std::shared_ptr<const platform::HTTPURLResponse>& response,
                                           std::function<void(platform::URLSessionResponseDisposition)> disposition) {
    // The download has already ended and the session been dropped; the late response still needs
    // an answer.
    if (!dataTask_) {
        disposition(platform::URLSessionResponseDisposition::Cancel);
        return;
    }
    if (transaction_) transaction_->didReceiveResponse(response);
    int64_t status = -1;
    if (response) {
        Value::Dictionary headers;
        for (const auto& [name, value] : response->allHeaderFields()) headers[name] = Value(value);
        // Queues the new state before the notification below is posted, so an observer that reads
        // the headers, type or length from it gets the new values.
        setResponseHeaders(headers);
        status = response->statusCode();
        // A 404, for example, is cancelled so that its error page is not written to the file as
        // content. The headers are already stored, but the response-headers notification is not
        // posted. The buffer is not finished here; that is left to didCompleteWithError.
        if (status > 399) {
            disposition(platform::URLSessionResponseDisposition::Cancel);
            return;
        }
    }
    disposition(platform::URLSessionResponseDisposition::Allow);
    const Value::Dictionary info{
        {"range_header_value", Value(request_.valueForHTTPHeaderField("Range").value_or("none"))},
        {"http_status_code", Value(static_cast<long long>(status))}};
    GADPostNotification(kGADResourceBufferResponseHeadersNotification, shared_from_this(), info);
}

void GADResourceBuffer::setResponseHeaders(const Value::Dictionary& headers) {
    // Header names are read in any case: servers spell them as they like.
    platform::HTTPHeaderFields fields;
    for (const auto& [name, value] : headers) fields.emplace(name, value.stringValue());
    int64_t length = 0;
    // Content-Length wins when both are present; Content-Range is used only in its absence. With
    // neither, the length stays 0.
    if (const std::string* text = platform::headerValue(fields, "Content-Length")) {
        length = Value(*text).integerValue();
    } else if (const std::string* range = platform::headerValue(fields, "Content-Range")) {
        length = contentRangeLength(*range);
    }
    const std::string* typeText = platform::headerValue(fields, "Content-Type");
    std::string type = typeText ? *typeText : std::string();
    // All four fields change in one block, so a reader that sees responseHeadersReceived() as true
    // will find the matching headers, type and length.
    lockQueue_->async([self = std::static_pointer_cast<GADResourceBuffer>(shared_from_this()), headers, type, length] {
        self->responseHeaders_ = headers;
        self->contentType_ = type;
        self->contentLength_ = length;
        self->responseHeadersReceived_ = true;
    });
}

// Runs on the file queue. An error can leave part of the chunk on disk; the caller then does not
// count it, so readers are not offered those bytes.
std::optional<Error> GADResourceBuffer::appendToFile(const std::vector<uint8_t>& data) {
    const std::string path = fileURL_.path();
    // There is no O_CREAT, so a missing file is an error and not a new empty one. O_APPEND puts
    // each write at the current end.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return fileError(path);
    std::optional<Error> error;
    size_t written = 0;
    // write() may accept fewer bytes than asked, so the loop resumes after the part already
    // written. An interrupted call is repeated.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string message = GADStringWithFormat("NSFileHandle failed to write data. Error: %@",
                                                            std::string(std::strerror(errno)));
            GADLogErrorEvent(context_, message);
            error = GADInternalErrorWithCode(GADInternalErrorGeneral, message);
            break;
        }
        written += static_cast<size_t>(n);
    }
    // close() can be where a delayed write error shows up, so it counts as a failure, but it does
    // not replace an earlier one.
    if (::close(fd) != 0 && !error) {
        const std::string message =
            GADStringWithFormat("NSFileHandle failed to close file. Error: %@", std::string(std::strerror(errno)));
        GADLogErrorEvent(context_, message);
        error = GADInternalErrorWithCode(GADInternalErrorGeneral, message);
    }
    return error;
}

void GADResourceBuffer::didReceiveData(const std::shared_ptr<platform::URLSessionDataTask>&,
                                       const std::vector<uint8_t>& data) {
    if (!dataTask_ || data.empty()) return;
    if (transaction_) transaction_->didReceiveData(data);
    // A cap holds to the byte: the part of a chunk beyond it is not written.
    size_t keep = data.size();
    // With a cap of 1000, 900 bytes buffered and a chunk of 300, room is 100 and keep becomes 100.
    // A cap lowered below what is already buffered gives room 0 instead of wrapping around. A
    // negative cap means no limit.
    lockQueue_->sync([&] {
        if (maxBytes_ < 0) return;
        const uint64_t room = static_cast<uint64_t>(maxBytes_) > bufferedContentSize_
                                  ? static_cast<uint64_t>(maxBytes_) - bufferedContentSize_ : 0;
        keep = static_cast<size_t>(std::min<uint64_t>(keep, room));
    });
    std::optional<Error> error;
    if (keep == data.size()) {
        fileReadWriteQueue_->sync([&] { error = appendToFile(data); });
    } else if (keep > 0) {
        const std::vector<uint8_t> capped(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(keep));
        fileReadWriteQueue_->sync([&] { error = appendToFile(capped); });
    }
    if (error) {
        finishWithError(error);
        return;
    }
    bool limitReached = false;
    // The count rises only after the bytes are in the file, so a reader going by
    // bufferedContentSize() is never sent past the written data. Being synchronous, it is also up
    // to date when the next chunk works out its room.
    lockQueue_->sync([&] {
        bufferedContentSize_ += keep;
        limitReached = maxBytes_ >= 0 && bufferedContentSize_ >= static_cast<uint64_t>(maxBytes_);
        notifyObserversWaitingForNotifyBytes(std::nullopt, false);
    });
    // Reaching the cap is a success, but downloaded_ stays false, which tells a capped file from a
    // body received to its end.
    if (limitReached) finishWithError(std::nullopt);
}

// After a cap, a write error or a cancel has ended the download, the session's own completion
// finds no task and is ignored, so the first outcome stands.
void GADResourceBuffer::didCompleteWithError(const std::optional<Error>& error) {
    if (!dataTask_) return;
    if (!error) {
        lockQueue_->async([self = std::static_pointer_cast<GADResourceBuffer>(shared_from_this())] {
            self->downloaded_ = true;
        });
    }
    finishWithError(error);
}

// The single exit of a running download; no error means success. Runs on the operation queue, and
// its guard lets only the first call through.
void GADResourceBuffer::finishWithError(const std::optional<Error>& error) {
    if (!dataTask_) return;
    auto self = std::static_pointer_cast<GADResourceBuffer>(shared_from_this());
    if (transaction_) transaction_->didCompleteWithError(error);
    bool reportsStarted = false;
    {
        std::lock_guard<std::mutex> lock(schedulerFlagLock_);
        reportsStarted = schedulerStarted_;
    }
    // A last report, so that the final byte count is sent even if the download ends between two
    // periodic ones.
    if (reportsStarted) platform::DispatchQueue::global()->async([self] { self->reportCSI(); });
    // The order matters because the lock queue is first in, first out: completed_ is set, then
    // valid_, and only then are the waiters released. A waiter's callback can thus rely on both.
    reset();
    setValid(!error);
    // Waiters for bytes that will never come are released now; without this a reader of a
    // failed or short download would wait forever.
    lockQueue_->async([self, error] { self->notifyObserversWaitingForNotifyBytes(error, true); });
    if (error) {
        GADPostNotification(kGADResourceBufferCompletedNotification, self,
                            Value::Dictionary{{"error", GADJSONSafeError(*error)}});
    } else {
        GADPostNotification(kGADResourceBufferCompletedNotification, self);
    }
}

// Relies on session_ being set whenever dataTask_ is. The scheduler belongs to the main thread, so
// it is stopped there, possibly after this method has returned.
void GADResourceBuffer::reset() {
    if (!dataTask_) return;
    std::weak_ptr<GADResourceBuffer> weakSelf = std::static_pointer_cast<GADResourceBuffer>(shared_from_this());
    GADRunOnMainThread([weakSelf] {
        auto self = weakSelf.lock();
        if (!self || !self->scheduler_) return;
        self->scheduler_->stop();
        self->scheduler_.reset();
    });
    operationQueue_->cancelAllOperations();
    session_->invalidateAndCancel();
    session_.reset();
    dataTask_.reset();
    lockQueue_->async([self = std::static_pointer_cast<GADResourceBuffer>(shared_from_this())] {
        self->completed_ = true;
    });
}

void GADResourceBuffer::notifyObserversWaitingForNotifyBytes(const std::optional<Error>& error, bool all) {
    // Iterates over a copy because the loop erases from the original set. With waiters for 100,
    // 500 and 900 and 600 bytes buffered, 100 and 500 are released and 900 stays, unless all is
    // true.
    const std::set<int64_t> counts = notifyBytesObservers_;
    std::vector<int64_t> released;
    for (int64_t count : counts) {
        if (!all && static_cast<uint64_t>(count) > bufferedContentSize_) continue;
        notifyBytesObservers_.erase(count);
        released.push_back(count);
    }
    if (released.empty()) return;
    auto self = std::static_pointer_cast<GADResourceBuffer>(shared_from_this());
    Value::Dictionary info;
    if (error) info["error"] = GADJSONSafeError(*error);
    // Posted away from the lock queue, so that observers can call the synchronous getters without
    // blocking on the queue that is notifying them.
    platform::DispatchQueue::global()->async([self, released, info] {
        for (int64_t count : released) GADPostNotification(GADResourceBufferNotifyName(count), self, info);
    });
}

std::optional<std::vector<uint8_t>> GADResourceBuffer::dataWithRange(uint64_t location, uint64_t length,
                                                                     std::optional<Error>* error) const {
    if (error) error->reset();
    // Read before entering the file queue. Bytes are counted only once written, so whatever this
    // size covers is already on disk.
    const uint64_t size = bufferedContentSize();
    if (location >= size || length == 0) return std::nullopt;
    std::optional<std::vector<uint8_t>> result;
    fileReadWriteQueue_->sync([&] {
        const std::string path = fileURL_.path();
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (error) *error = fileError(path);
            return;
        }
        // Never past the written end: what lies beyond is not this buffer's yet.
        std::vector<uint8_t> bytes(static_cast<size_t>(std::min(length, size - location)));
        size_t done = 0;
        bool failed = false;
        while (done < bytes.size()) {
            const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(location + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            // A return of 0 is the end of the file: if it is shorter than the count, the caller
            // gets fewer bytes and no error.
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
        if (failed) {
            if (error) {
                *error = GADInternalErrorWithCode(6, GADStringWithFormat("Failed to read file %@", fileURL_.absoluteString()));
            }
            return;
        }
        bytes.resize(done);
        result = std::move(bytes);
    });
    return result;
}

uint64_t GADResourceBuffer::bufferedContentSize() const { return readOn(lockQueue_, bufferedContentSize_); }

// An average over the whole time since start, including the wait for the first byte: 500000 bytes
// after 2 seconds gives 250000. Fields are read directly here because the block is already on the
// lock queue.
double GADResourceBuffer::networkSpeedInBytesPerSecond() const {
    double speed = -1;
    lockQueue_->sync([&] {
        if (bufferingStartTimeIntervalSinceBoot_ < 0 || completed_) return;
        const double elapsed = GADSecondsSinceBoot() - bufferingStartTimeIntervalSinceBoot_;
        if (elapsed > 0) speed = static_cast<double>(bufferedContentSize_) / elapsed;
    });
    return speed;
}

Value::Dictionary GADResourceBuffer::responseHeaders() const { return readOn(lockQueue_, responseHeaders_); }

bool GADResourceBuffer::valid() const { return readOn(lockQueue_, valid_); }

void GADResourceBuffer::setValid(bool valid) {
    lockQueue_->async([self = std::static_pointer_cast<GADResourceBuffer>(shared_from_this()), valid] {
        self->valid_ = valid;
    });
}

bool GADResourceBuffer::completed() const { return readOn(lockQueue_, completed_); }

bool GADResourceBuffer::downloaded() const { return readOn(lockQueue_, downloaded_); }

int64_t GADResourceBuffer::maxBytes() const { return readOn(lockQueue_, maxBytes_); }

// Takes effect when the next chunk arrives; lowering the cap below the current size does not end
// the download by itself.
void GADResourceBuffer::setMaxBytes(int64_t maxBytes) {
    lockQueue_->async([self = std::static_pointer_cast<GADResourceBuffer>(shared_from_this()), maxBytes] {
        self->maxBytes_ = maxBytes;
    });
}

bool GADResourceBuffer::responseHeadersReceived() const { return readOn(lockQueue_, responseHeadersReceived_); }

bool GADResourceBuffer::started() const { return readOn(lockQueue_, started_); }

std::string GADResourceBuffer::contentType() const { return readOn(lockQueue_, contentType_); }

int64_t GADResourceBuffer::contentLength() const { return readOn(lockQueue_, contentLength_); }

// The size check, the insertion and the registration share one lock-queue block, so a release
// cannot slip in between and be missed. Waiters for the same count share one set entry and one
// post. A negative count is treated as 0 and answered at once, which keeps negatives out of the
// set.
void GADResourceBuffer::addObserverForNotifyBytes(int64_t byteCount,
                                                  const std::shared_ptr<GADObserverCollection>& collection,
                                                  std::function<void()> block) {
    if (!block) return;
    auto self = std::static_pointer_cast<GADResourceBuffer>(shared_from_this());
    std::weak_ptr<GADObserverCollection> weakCollection = collection;
    lockQueue_->async([self, byteCount, weakCollection, block = std::move(block)] {
        // A finished download will not grow: its waiters are answered at once.
        if (self->bufferedContentSize_ >= static_cast<uint64_t>(std::max<int64_t>(byteCount, 0)) || self->completed_) {
            platform::DispatchQueue::main()->async(block);
            return;
        }
        auto collection = weakCollection.lock();
        // With the collection gone there is nothing to hold the observer, so the waiter is dropped
        // and its block not called.
        if (!collection) return;
        self->notifyBytesObservers_.insert(byteCount);
        collection->addObserverForName(GADResourceBufferNotifyName(byteCount), self,
                                       platform::OperationQueue::mainQueue(),
                                       [block](const GADNotification&) { block(); });
    });
}

void GADResourceBuffer::startPeriodicReportsWithTimeInterval(double seconds) {
    std::weak_ptr<GADResourceBuffer> weakSelf = std::static_pointer_cast<GADResourceBuffer>(shared_from_this());
    GADRunOnMainThread([weakSelf, seconds] {
        auto self = weakSelf.lock();
        // A second call while a scheduler exists is ignored, including its interval. The
        // scheduler's block holds the buffer weakly, as the buffer owns the scheduler.
        if (!self || self->scheduler_) return;
        self->scheduler_ = GADScheduler::make(seconds, platform::DispatchQueue::global(), [weakSelf] {
            if (auto buffer = weakSelf.lock()) buffer->reportCSI();
        });
        self->scheduler_->start();
        // finishWithError runs on the operation queue and may not look at scheduler_, so it reads
        // this flag under its own mutex.
        std::lock_guard<std::mutex> lock(self->schedulerFlagLock_);
        self->schedulerStarted_ = true;
    });
}

// The post's object is the event context, not the buffer. Must not run on the lock queue, since it
// reads the size synchronously.
void GADResourceBuffer::reportCSI() {
    const Value::Dictionary info{{"timestamp", Value(platform::Clock::current().now())},
                                 {"loaded_bytes", Value(static_cast<unsigned long long>(bufferedContentSize()))}};
    GADPostNotification(kGADCacheMonitorPeriodicReportNotification, context_, info);
}

bool GADResourceBufferCanServe(const std::shared_ptr<GADResourceBuffer>& buffer, int64_t start, int64_t end,
                               double timeBudgetSeconds) {
    if (!buffer || end < start || !buffer->valid()) return false;
    // The first resource byte not yet held: start 1000 with 500 bytes buffered gives 1500, so an
    // end of 1499 is available now.
    const int64_t availableEnd = start + static_cast<int64_t>(buffer->bufferedContentSize());
    if (availableEnd > end) return true;
    // Has to precede the speed test: a completed buffer reports -1, which would otherwise be taken
    // as "just started" and accepted although no more bytes will come.
    if (buffer->completed()) return false;
    if (!buffer->started()) return false;
    const double speed = buffer->networkSpeedInBytesPerSecond();
    // No measurement yet, as right after start, counts in the buffer's favour.
    if (speed <= 0) return true;
    // With availableEnd 1500 and end 1999, 500 bytes are missing; at 250 bytes per second that
    // takes 2 seconds, so a budget of 2 is just enough.
    return static_cast<double>(end - availableEnd + 1) / speed <= timeBudgetSeconds;
}
