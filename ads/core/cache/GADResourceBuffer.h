#pragma once
// Downloads one URL request into one local file while others read it: every chunk is appended to
// the file as it arrives, readers read ranges of what is already written, wait for a byte count,
// or ask whether a range will be there soon at the measured speed. It can also stand for a file
// that is already complete.
//
// Contract:
//  - Three serial lanes: the operation queue runs start, cancel and every session delegate call;
//    the lock queue guards the state (synchronous reads, asynchronous writes); the file queue
//    serialises every file read and write, so readers may read while the download goes on.
//  - The file must exist before start; bytes are appended at its end, at most
//    kGADMaximumResourceBytes of them.
//  - A byte-count waiter's callback runs once, on the main queue: when the count is reached, or
//    when the download ends short of it (then `completed()` is true and `valid()` tells whether
//    it failed). The "notify-N" post that releases it carries {"error": ...} for a failed download.
//  - Bus posts (object: the buffer): the started, response-headers and completed notifications
//    below, and "notify-N" on a global queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ads/core/events/GADEventContext.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSessionDelegate.h"

class GADObserverCollection;
class GADScheduler;
class GADURLSessionTransaction;
namespace platform {
class URLSession;
class URLSessionDataTask;
class HTTPURLResponse;
}  // namespace platform

inline constexpr const char* kGADResourceBufferStartedNotification = "com.zivire.resource-buffer.status.started";
inline constexpr const char* kGADResourceBufferResponseHeadersNotification =
    "com.zivire.resource-buffer.received.response_headers";
inline constexpr const char* kGADResourceBufferCompletedNotification = "com.zivire.resource-buffer.status.completed";
inline constexpr const char* kGADCacheMonitorPeriodicReportNotification =
    "com.zivire.cache-monitor.action.periodic-report";

// The largest file a buffer downloads, whatever its own limit (setMaxBytes): media for ads are a
// few megabytes, and the disk is the user's. A larger body stops the transfer (at once when the
// announced length exceeds it) and fails the download with the URL error -1103 naming the limit.
inline constexpr int64_t kGADMaximumResourceBytes = 32 << 20;

// "notify-<count>", the name a byte-count waiter listens for.
std::string GADResourceBufferNotifyName(int64_t byteCount);

class GADResourceBuffer : public platform::Object, public GADEventContextSource {
public:
    enum class FileRemoval { Keep, RemoveOnDestruction };

    // A download to be started.
    static std::shared_ptr<GADResourceBuffer> make(platform::URLRequest request, platform::URL fileURL,
                                                   FileRemoval removal);
    // A file that is already complete: completed and downloaded, never started.
    static std::shared_ptr<GADResourceBuffer> makeComplete(platform::URLRequest request, platform::URL fileURL,
                                                           std::string contentType, int64_t contentLength,
                                                           FileRemoval removal);
    ~GADResourceBuffer() override;

    void start();
    void cancelWithError(const platform::Error& error);

    // Bytes of the file; none and no error past the written end or for an empty length.
    std::optional<std::vector<uint8_t>> dataWithRange(uint64_t location, uint64_t length,
                                                      std::optional<platform::Error>* error = nullptr) const;

    uint64_t bufferedContentSize() const;
    // Bytes per second since the start; -1 before start, once completed or when no time passed.
    double networkSpeedInBytesPerSecond() const;
    platform::Value::Dictionary responseHeaders() const;
    bool valid() const;
    void setValid(bool valid);
    bool completed() const;
    bool downloaded() const;
    int64_t maxBytes() const;
    // A limit of 0 or more ends the download as a success once that many bytes are written.
    void setMaxBytes(int64_t maxBytes);
    bool responseHeadersReceived() const;
    bool started() const;
    std::string contentType() const;
    int64_t contentLength() const;

    // A text naming this buffer for as long as it lives (its event context's identifier), so that
    // bus posts, which carry values only, can name it.
    const std::string& identifier() const { return context_->identifier(); }
    // The living buffer of that identifier, or null.
    static std::shared_ptr<GADResourceBuffer> bufferWithIdentifier(const std::string& identifier);

    std::shared_ptr<GADEventContext> context() const override { return context_; }
    const platform::URLRequest& request() const { return request_; }
    const platform::URL& fileURL() const { return fileURL_; }

    void addObserverForNotifyBytes(int64_t byteCount, const std::shared_ptr<GADObserverCollection>& collection,
                                   std::function<void()> block);

    void startPeriodicReportsWithTimeInterval(double seconds);
    void reportCSI();

    // Session delegate steps (public for the delegate shim; they run on the operation queue).
    void didReceiveResponse(const std::shared_ptr<platform::URLSessionDataTask>& task,
                            const std::shared_ptr<const platform::HTTPURLResponse>& response,
                            std::function<void(platform::URLSessionResponseDisposition)> disposition);
    void didReceiveData(const std::shared_ptr<platform::URLSessionDataTask>& task, const std::vector<uint8_t>& data);
    void didCompleteWithError(const std::optional<platform::Error>& error);

private:
    GADResourceBuffer(platform::URLRequest request, platform::URL fileURL, FileRemoval removal);
    void setResponseHeaders(const platform::Value::Dictionary& headers);
    // On the lock queue.
    void notifyObserversWaitingForNotifyBytes(const std::optional<platform::Error>& error, bool all);
    void finishWithError(const std::optional<platform::Error>& error);
    void reset();
    std::optional<platform::Error> appendToFile(const std::vector<uint8_t>& data);

    const FileRemoval removal_;
    const std::shared_ptr<platform::OperationQueue> operationQueue_;
    const std::shared_ptr<platform::DispatchQueue> lockQueue_;
    const std::shared_ptr<platform::DispatchQueue> fileReadWriteQueue_;
    const std::shared_ptr<GADEventContext> context_;
    const bool networkLoggingEnabled_;
    const platform::URLRequest request_;
    const platform::URL fileURL_;

    // Operation queue only.
    std::shared_ptr<platform::URLSession> session_;
    std::shared_ptr<platform::URLSessionDataTask> dataTask_;
    std::shared_ptr<GADURLSessionTransaction> transaction_;

    // Main queue only.
    std::shared_ptr<GADScheduler> scheduler_;
    std::mutex schedulerFlagLock_;
    bool schedulerStarted_ = false;

    // Lock queue only.
    bool completed_ = false;
    double bufferingStartTimeIntervalSinceBoot_ = -1;
    uint64_t bufferedContentSize_ = 0;
    platform::Value::Dictionary responseHeaders_;
    bool valid_ = true;
    int64_t maxBytes_ = -1;
    bool responseHeadersReceived_ = false;
    bool started_ = false;
    std::set<int64_t> notifyBytesObservers_;
    bool downloaded_ = false;
    std::string contentType_;
    int64_t contentLength_ = 0;
};

// Whether the resource byte `end` is or will soon be available from a buffer whose file holds the
// resource from offset `start` on, judged from the measured speed against the time budget.
bool GADResourceBufferCanServe(const std::shared_ptr<GADResourceBuffer>& buffer, int64_t start, int64_t end,
                               double timeBudgetSeconds);
