/*
 * Turns a precache action into a buffered download and reports its state to the creative's script.
 * handlePrecacheAction stores the settings through the lock queue, then either aborts or creates a
 * file and calls startPrecaching, which builds the buffer and picks a byte threshold or a polling
 * timer. Buffer posts and timer ticks come back through weak references and end in
 * notifyPrecacheEvent. Buffer, observers, settings and timer pointer belong to the lock queue,
 * while the last reported byte count belongs to the main thread.
 */
#include "ads/video/precache/GADPrecacheResourceMonitor.h"

#include "ads/core/cache/GADCacheDirectories.h"
#include "ads/core/cache/GADResourceBuffer.h"
#include "ads/core/dispatch/GADMainRunLoopTimer.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/util/GADSaturatingInteger.h"
#include "ads/render/mraid/GADMRAIDParameters.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "ads/video/config/GADVideoConfiguration.h"
#include "platform/core/RunLoop.h"

using platform::Value;

namespace {

constexpr int64_t kInvalidSourceErrorCode = 8;
constexpr int64_t kCancelledErrorCode = 10;

// The error a failed download carries in its completion post ({"domain", "code", ...}).
std::optional<platform::Error> errorOfCompletion(const GADNotification& notification) {
    // No "error" entry means the download succeeded, hence nullopt. An entry without a domain or
    // code still counts as a failure and gets the internal domain or code 0.
    auto found = notification.userInfo.find("error");
    if (found == notification.userInfo.end()) return std::nullopt;
    const Value* domain = found->second.find("domain");
    const Value* code = found->second.find("code");
    return platform::Error(domain ? domain->stringValue() : kGADInternalErrorDomain, code ? code->integerValue() : 0);
}

}  // namespace

std::shared_ptr<GADPrecacheResourceMonitor> GADPrecacheResourceMonitor::make(
    std::weak_ptr<GADJavascriptEvaluating> scriptRunner) {
    return std::shared_ptr<GADPrecacheResourceMonitor>(new GADPrecacheResourceMonitor(std::move(scriptRunner)));
}

GADPrecacheResourceMonitor::GADPrecacheResourceMonitor(std::weak_ptr<GADJavascriptEvaluating> scriptRunner)
    : scriptRunner_(std::move(scriptRunner)),
      lockQueue_(platform::DispatchQueue::makeSerial("com.zivire.vorov.n.precache", platform::QoS::Background)),
      context_(GADEventContext::make()) {}

GADPrecacheResourceMonitor::~GADPrecacheResourceMonitor() {
    // The block captures the timer and not this object, which may be gone by the time the block
    // runs.
    if (updateCheckTimer_) platform::runOnMainThread([timer = updateCheckTimer_] { timer->invalidate(); });
}

std::shared_ptr<GADPrecacheResourceMonitor> GADPrecacheResourceMonitor::self() {
    return std::static_pointer_cast<GADPrecacheResourceMonitor>(shared_from_this());
}

std::shared_ptr<GADResourceBuffer> GADPrecacheResourceMonitor::resourceBuffer() const {
    std::shared_ptr<GADResourceBuffer> buffer;
    // Blocks until the lock queue has run the read. Calling this from the lock queue itself would
    // deadlock, because the queue is serial.
    lockQueue_->sync([&] { buffer = resourceBuffer_; });
    return buffer;
}

void GADPrecacheResourceMonitor::handlePrecacheAction(const Value::Dictionary& parameters) {
    auto configuration = GADVideoConfiguration::make(parameters);
    const int64_t threshold = GADSaturatingInteger(GADMRAIDParameterDouble(&parameters, "notifyBytes", 0));
    std::weak_ptr<GADPrecacheResourceMonitor> weak = self();
    // Queued ahead of the block that abort or startPrecaching adds below, so on the serial queue a
    // new download sees the settings of its own action.
    lockQueue_->async([weak, configuration, threshold] {
        if (auto strong = weak.lock()) {
            strong->videoConfiguration_ = configuration;
            strong->byteThresholdToNotify_ = threshold;
        }
    });
    // The presence of "abort" decides and its content is not read. A "src" in the same action is
    // then ignored.
    if (GADMRAIDParameterValue(&parameters, "abort")) {
        abort();
        return;
    }
    std::optional<std::string> source = GADMRAIDParameterString(&parameters, "src");
    if (!source) return;
    std::optional<platform::URL> url = GADURLWithString(source);
    if (!url) {
        notifyPrecacheCompleted(GADInternalErrorWithCode(kInvalidSourceErrorCode, "Precache source URL is invalid."));
        return;
    }
    platform::Error error;
    std::optional<platform::URL> fileURL = GADCreatePrecacheFile(&error);
    if (!fileURL) {
        GADLogErrorEventWithFormat(context_, "File creation failed for precache event. File: %@, error: %@",
                                   url->absoluteString(), error.localizedDescription());
        notifyPrecacheCompleted(error);
        return;
    }
    startPrecaching(platform::URLRequest(*url), *fileURL);
}

void GADPrecacheResourceMonitor::startPrecaching(platform::URLRequest request, platform::URL fileURL) {
    std::weak_ptr<GADPrecacheResourceMonitor> weak = self();
    lockQueue_->async([weak, request = std::move(request), fileURL = std::move(fileURL)] {
        auto strong = weak.lock();
        if (!strong) return;
        strong->resourceBufferObservers_ = std::make_shared<GADObserverCollection>();
        auto buffer = GADResourceBuffer::make(request, fileURL, GADResourceBuffer::FileRemoval::RemoveOnDestruction);
        strong->resourceBuffer_ = buffer;
        strong->resourceBufferObservers_->addObserverForName("", buffer, nullptr, [weak](const GADNotification& n) {
            auto monitor = weak.lock();
            if (!monitor) return;
            monitor->lockQueue_->async([weak, n] {
                if (auto inner = weak.lock()) inner->handleResourceBufferNotification(n);
            });
        });
        strong->stopResourceBufferUpdateCheckTimer();
        // The count is main thread state, so its reset is posted there. It is queued before the
        // timer block below, so the first poll compares against 0.
        platform::DispatchQueue::main()->async([weak] {
            if (auto inner = weak.lock()) inner->lastNotifiedBytes_ = 0;
        });
        // A threshold of 500000 registers one observer and creates no timer; the default of 0, or
        // a negative value, falls through to polling.
        if (strong->byteThresholdToNotify_ > 0) {
            buffer->addObserverForNotifyBytes(strong->byteThresholdToNotify_, strong->resourceBufferObservers_, [weak] {
                if (auto inner = weak.lock()) inner->notifyPrecacheUpdate();
            });
        } else {
            const double interval = strong->videoConfiguration_->precacheUpdateCheckIntervals();
            platform::DispatchQueue::main()->async([weak, interval] {
                auto inner = weak.lock();
                if (!inner) return;
                auto timer = GADMainRunLoopTimer(
                    true,
                    [weak](platform::Timer&) {
                        platform::DispatchQueue::main()->async([weak] {
                            if (auto monitor = weak.lock()) monitor->notifyPrecacheUpdate();
                        });
                    },
                    interval, interval / 10);
                inner->lockQueue_->async([weak, timer] {
                    auto monitor = weak.lock();
                    // A timer that was never stored is out of the destructor's reach, so it has to
                    // be stopped here.
                    if (!monitor) {
                        platform::DispatchQueue::main()->async([timer] { timer->invalidate(); });
                        return;
                    }
                    monitor->updateCheckTimer_ = timer;
                });
                timer->fire();
            });
        }
        buffer->setMaxBytes(strong->videoConfiguration_->precacheMaxBufferBytes());
        // Started last, with the observers already registered, so an early completion is not
        // missed.
        buffer->start();
    });
}

void GADPrecacheResourceMonitor::handleResourceBufferNotification(const GADNotification& notification) {
    if (notification.name != kGADResourceBufferCompletedNotification) return;
    // After a second source has replaced the buffer, a late completion from the first one is
    // dropped here and cannot be reported as the new one's.
    if (notification.sender != resourceBuffer_.get()) return;
    notifyPrecacheCompleted(errorOfCompletion(notification));
    stopResourceBufferUpdateCheckTimer();
}

void GADPrecacheResourceMonitor::abort() {
    std::weak_ptr<GADPrecacheResourceMonitor> weak = self();
    lockQueue_->async([weak] {
        auto strong = weak.lock();
        if (!strong) return;
        strong->stopResourceBufferUpdateCheckTimer();
        // The observers are released before the cancel, so that the report comes from the call
        // below rather than from the buffer's own completion post. resourceBuffer_ stays set,
        // which lets the canceled event still carry its source and byte counts.
        strong->resourceBufferObservers_.reset();
        const platform::Error error = GADInternalErrorWithCode(kCancelledErrorCode, "Precache cancelled.");
        if (strong->resourceBuffer_) strong->resourceBuffer_->cancelWithError(error);
        strong->notifyPrecacheCompleted(error);
    });
}

// On the lock queue.
void GADPrecacheResourceMonitor::stopResourceBufferUpdateCheckTimer() {
    auto timer = std::exchange(updateCheckTimer_, nullptr);
    if (timer) platform::runOnMainThread([timer] { timer->invalidate(); });
}

void GADPrecacheResourceMonitor::notifyPrecacheUpdate() {
    auto buffer = resourceBuffer();
    const uint64_t buffered = buffer ? buffer->bufferedContentSize() : 0;
    // With 0 reported so far, a poll at 0 bytes is silent, one at 4096 sends progress, and another
    // at 4096 is silent again.
    if (buffered == lastNotifiedBytes_) return;
    lastNotifiedBytes_ = buffered;
    notifyPrecacheEvent("precacheProgress");
}

void GADPrecacheResourceMonitor::notifyPrecacheCompleted(const std::optional<platform::Error>& error) {
    if (!error) {
        notifyPrecacheEvent("precacheComplete");
        return;
    }
    notifyPrecacheEvent("precacheCanceled");
    std::weak_ptr<GADPrecacheResourceMonitor> weak = self();
    // Posted rather than sent directly, so a failure inside handlePrecacheAction lets that call
    // return before an observer can drop this monitor.
    platform::DispatchQueue::main()->async([weak] {
        if (auto strong = weak.lock()) GADPostNotification(kGADPrecacheMonitorRemoveNotification, strong);
    });
}

void GADPrecacheResourceMonitor::notifyPrecacheEvent(const char* event) {
    // handleResourceBufferNotification and abort arrive here on the lock queue, where
    // resourceBuffer() would deadlock, so the field is read directly.
    auto buffer = lockQueue_->isCurrent() ? resourceBuffer_ : resourceBuffer();
    // Filled in before the hop to the main thread, so the numbers are those at the time of the
    // event. A first action that fails before a buffer exists sends 0 for both sizes and empty
    // strings for both addresses.
    Value::Dictionary payload{
        {"event", event},
        {"bytesLoaded", buffer ? buffer->bufferedContentSize() : uint64_t(0)},
        {"totalBytes", buffer ? buffer->contentLength() : int64_t(0)},
        {"src", buffer && buffer->request().url() ? buffer->request().url()->absoluteString() : ""},
        {"cachedSrc", buffer ? buffer->fileURL().absoluteString() : ""}};
    platform::runOnMainThread([runner = scriptRunner_, payload = std::move(payload)] {
        if (auto strong = runner.lock()) strong->asyncEvaluateFunction("onPrecacheEvent", payload);
    });
}
