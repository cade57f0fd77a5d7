/*
 * Loads two web page contexts, the SDK core one and the native ad one, and hands them to callers
 * through callbacks. A request runs on the serial lockQueue_, where it is answered from the held
 * context, or its callback is stored and a load is started from the main queue. When a load ends,
 * its result is installed and the stored callbacks receive it. Refresh timers load replacements,
 * and a page whose process ended is dropped.
 */
#include "ads/core/js/GADJSContextController.h"

#include <algorithm>

#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/js/GADNativeAdJSContext.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/core/logging/GADEventLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/render/web/GADJSContext.h"

namespace {
constexpr const char* kRefreshActionNotification = "com.zivire.ad.action.received.sdkCoreRefresh";

// A single block makes the calls, so a later callback starts only when the earlier one has
// returned. The calls also leave lockQueue_, so a callback may use SDKCoreContext() or
// nativeAdContext(), which wait for that queue.
template <typename Callback, typename Context>
void callBackInOrder(std::vector<Callback> callbacks, std::shared_ptr<Context> context,
                     std::optional<platform::Error> error) {
    platform::DispatchQueue::global()->async([callbacks = std::move(callbacks), context, error] {
        for (const auto& callback : callbacks) callback(context, error);
    });
}
}  // namespace

const std::shared_ptr<GADJSContextController>& GADJSContextController::sharedInstance() {
    // Never destroyed: an answer still on its way on a worker thread at exit asks for the page.
    static const auto* instance = new std::shared_ptr<GADJSContextController>([] {
        auto controller = make();
        // The telemetry goes to whichever page is active when a batch is flushed.
        std::weak_ptr<GADJSContextController> weak = controller;
        GADEventLogger::setPosterProvider([weak]() -> std::shared_ptr<GADEventLogPosting> {
            auto self = weak.lock();
            return self ? self->SDKCoreContext() : nullptr;
        });
        return controller;
    }());
    return *instance;
}

std::shared_ptr<GADJSContextController> GADJSContextController::make() {
    // The observers capture weak_from_this(), which is empty inside a constructor, so set-up waits
    // until a shared_ptr owns the object.
    std::shared_ptr<GADJSContextController> controller(new GADJSContextController());
    controller->setUp();
    return controller;
}

GADJSContextController::GADJSContextController()
    : lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.js-context-controller", GADQueueAttribute::Serial,
                                        GADQualityOfService::UserInitiated)),
      SDKCoreObservers_(std::make_unique<GADObserverCollection>()) {}

void GADJSContextController::setUp() {
    std::weak_ptr<GADJSContextController> weak = weak_from_this();
    observers_.addObserverForName(kGADWebContextTerminateNotification, GADObserverCollection::allObjects(), nullptr,
                                  [weak](const GADNotification& notification) {
                                      if (auto self = weak.lock())
                                          self->handleSDKCoreProcessDidTerminate(notification.object);
                                  });
}

void GADJSContextController::asyncSDKCoreContext(SDKCoreCallback callback) {
    auto self = shared_from_this();
    lockQueue_->async([self, callback = std::move(callback)]() mutable {
        if (!GADIsOperatingSystemSupported()) {
            callback(nullptr, GADErrorWithCode(GADErrorOSVersionTooLow));
            return;
        }
        if (auto context = self->activeSDKCoreContext()) {
            platform::DispatchQueue::global()->async([callback, context] { callback(context, std::nullopt); });
            return;
        }
        self->SDKCoreLoadCompletionHandlers_.push_back(std::move(callback));
        platform::DispatchQueue::main()->async([self] { self->refreshSDKCoreContext(); });
    });
}

std::shared_ptr<GADSDKCoreContext> GADJSContextController::SDKCoreContext() {
    std::shared_ptr<GADSDKCoreContext> context;
    // Waits for lockQueue_, so a call from a block on that queue would deadlock. No load is
    // started: without a held context the result is null.
    lockQueue_->sync([&] { context = activeSDKCoreContext(); });
    return context;
}

void GADJSContextController::refreshSDKCoreContext() {
    // The flag covers both a running load and the wait before a retry, so at most one SDK core
    // load is under way.
    if (SDKCoreContextLoadInProgress_.exchange(true)) return;
    auto self = shared_from_this();
    auto eventContext = GADEventContext::make(GADEventContext::rootContext(), "sdk_core");
    GADSDKCoreContext::loadWithEventContext(
        eventContext, [self](std::shared_ptr<GADSDKCoreContext> context, std::optional<platform::Error> error) {
            // Queues the installation before the block below. As lockQueue_ is serial, the context
            // is in place before a waiting callback hears of it.
            if (context) self->setSDKCoreContext(context);
            self->lockQueue_->async([self, context, error] {
                auto callbacks = std::move(self->SDKCoreLoadCompletionHandlers_);
                self->SDKCoreLoadCompletionHandlers_.clear();
                callBackInOrder(std::move(callbacks), context, error);
                // Cleared in the same block that empties the handler list. A request queued before
                // this block has its callback taken here; one queued after it finds the flag down
                // and can start its own load.
                self->SDKCoreContextLoadInProgress_.store(false);
            });
        });
}

void GADJSContextController::setSDKCoreContext(std::shared_ptr<GADSDKCoreContext> context) {
    auto self = shared_from_this();
    lockQueue_->async([self, context = std::move(context)]() mutable {
        // Lets go of the previous next context. If nobody else holds that page, the weak active
        // pointer expires and the line below promotes the new page at once. If a caller still
        // holds it, it stays active and the new page waits until a later lookup finds it gone.
        self->nextSDKCoreContext_ = std::move(context);
        self->updateActiveSDKCoreContext();
        const double interval = GADSettings::sharedInstance()->doubleForKey("sdk_core_refresh_interval");
        // Zero or less turns the timed refresh off. Otherwise each installed context arms one
        // timer, which holds the controller weakly.
        if (interval <= 0) return;
        std::weak_ptr<GADJSContextController> weak = self;
        GADDispatchAfter(GADDispatchTimeFromInterval(interval), self->lockQueue_, [weak] {
            platform::DispatchQueue::main()->async([weak] {
                if (auto controller = weak.lock()) controller->refreshSDKCoreContext();
            });
        });
    });
}

// Must run on lockQueue_. The lookup itself promotes a waiting page, so the result is null only
// when there is no next context either.
std::shared_ptr<GADSDKCoreContext> GADJSContextController::activeSDKCoreContext() {
    updateActiveSDKCoreContext();
    return activeSDKCoreContext_.lock();
}

void GADJSContextController::updateActiveSDKCoreContext() {
    if (!activeSDKCoreContext_.expired() || !nextSDKCoreContext_) return;
    auto context = nextSDKCoreContext_;
    // nextSDKCoreContext_ is not cleared: the active pointer is weak, and that strong reference
    // keeps the promoted page alive between requests.
    activeSDKCoreContext_ = context;
    SDKCoreObservers_ = std::make_unique<GADObserverCollection>();
    consecutiveSDKCoreTimeouts_ = 0;
    std::weak_ptr<GADJSContextController> weak = weak_from_this();
    SDKCoreObservers_->addObserverForName(kRefreshActionNotification, context->messageSource(),
                                          platform::OperationQueue::mainQueue(), [weak](const GADNotification& n) {
                                              if (auto self = weak.lock()) self->handleRefreshAction(n);
                                          });
    platform::DispatchQueue::main()->async([context] { context->activate(); });
}

void GADJSContextController::handleSDKCoreProcessDidTerminate(const std::shared_ptr<platform::Object>& messageSource) {
    if (!messageSource) return;
    auto self = shared_from_this();
    lockQueue_->async([self, messageSource] {
        bool matched = false;
        // Active and next may be the same page or two. If an old active page ends while a newer
        // one waits, only the active pointer is cleared, and the next lookup promotes the newer
        // page.
        if (auto active = self->activeSDKCoreContext_.lock(); active && active->messageSource() == messageSource) {
            self->activeSDKCoreContext_.reset();
            matched = true;
        }
        if (self->nextSDKCoreContext_ && self->nextSDKCoreContext_->messageSource() == messageSource) {
            self->nextSDKCoreContext_.reset();
            matched = true;
        }
        // The match is tested first, so the end of an unrelated page does not raise the flag.
        // Raising it keeps other refreshes out during the delay; callbacks stored meanwhile are
        // served by the load that follows.
        if (!matched || self->SDKCoreContextLoadInProgress_.exchange(true)) return;
        const double minimum = GADSettings::sharedInstance()->doubleForKey("sdk_core_min_retry_interval");
        // Keeps retries at least the minimum apart. With a minimum of 10 and a last retry 4
        // seconds ago the wait is 6 seconds; after 15 seconds the difference is -5, and max()
        // makes it 0.
        const double delay = std::max(0.0, minimum - (GADSecondsSinceBoot() - self->lastSDKCoreRetryTime_));
        GADDispatchAfter(GADDispatchTimeFromInterval(delay), self->lockQueue_, [self] {
            self->lastSDKCoreRetryTime_ = GADSecondsSinceBoot();
            self->SDKCoreContextLoadInProgress_.store(false);
            platform::DispatchQueue::main()->async([self] { self->refreshSDKCoreContext(); });
        });
    });
}

void GADJSContextController::buildAdURLDidComplete() {
    auto self = shared_from_this();
    lockQueue_->async([self] { self->consecutiveSDKCoreTimeouts_ = 0; });
}

void GADJSContextController::buildAdURLDidTimeOut(const std::shared_ptr<platform::Object>& messageSource) {
    const int64_t limit = GADSettings::sharedInstance()->longLongForKey("sdk_core_refresh_timeout_count");
    if (limit < 1) return;
    auto self = shared_from_this();
    lockQueue_->async([self, messageSource, limit] {
        // With a limit of 3, two timeouts in a row give 1 and 2 and return; the third resets the
        // count and treats the page as ended. A buildAdURLDidComplete() in between starts the
        // count afresh.
        if (++self->consecutiveSDKCoreTimeouts_ < limit) return;
        self->consecutiveSDKCoreTimeouts_ = 0;
        self->handleSDKCoreProcessDidTerminate(messageSource);
    });
}

void GADJSContextController::handleRefreshAction(const GADNotification& notification) {
    bool fromActivePage = false;
    lockQueue_->sync([&] {
        auto active = activeSDKCoreContext_.lock();
        // Ignores a page that has since been replaced or dropped, and a post without an object.
        fromActivePage = active && notification.object && active->messageSource() == notification.object;
    });
    if (!fromActivePage) return;
    const platform::Value* parameters = nullptr;
    if (auto it = notification.userInfo.find("parameters"); it != notification.userInfo.end()) parameters = &it->second;
    const platform::Value* refresh = parameters ? parameters->find("refresh") : nullptr;
    const std::string action = refresh ? refresh->stringValue() : "";
    if (action == "cancel") {
        lockQueue_->sync([&] { SDKCoreContextReferencedIDs_.clear(); });
        return;
    }
    const platform::Value* requestID = parameters ? parameters->find("request_id") : nullptr;
    // A missing request_id gives the key "0". With ID 7, pause records the message source under
    // "7" and resume erases it; pausing twice still needs only one resume.
    const std::string key = std::to_string(requestID ? requestID->integerValue() : 0);
    if (action == "pause") {
        lockQueue_->sync([&] { SDKCoreContextReferencedIDs_[key] = notification.object; });
    } else if (action == "resume") {
        lockQueue_->sync([&] { SDKCoreContextReferencedIDs_.erase(key); });
    }
}

void GADJSContextController::asyncNativeAdContext(NativeAdCallback callback) {
    auto self = shared_from_this();
    lockQueue_->async([self, callback = std::move(callback)]() mutable {
        if (auto context = self->nativeAdContext_) {
            platform::DispatchQueue::global()->async([callback, context] { callback(context, std::nullopt); });
            return;
        }
        self->nativeAdLoadCompletionHandlers_.push_back(std::move(callback));
        platform::DispatchQueue::main()->async([self] { self->loadNativeAdContext(); });
    });
}

std::shared_ptr<GADJSContext> GADJSContextController::nativeAdContext() {
    std::shared_ptr<GADJSContext> context;
    lockQueue_->sync([&] { context = nativeAdContext_; });
    return context;
}

void GADJSContextController::loadNativeAdContext() {
    if (nativeAdContextLoadInProgress_.exchange(true)) return;
    auto self = shared_from_this();
    GADLoadNativeAdJSContext(GADEventContext::make(GADEventContext::rootContext(), "native_js"), nullptr,
                             [self](std::shared_ptr<GADJSContext> context, std::optional<platform::Error> error) {
                                 self->lockQueue_->async([self, context, error] {
                                     // Installed in this block because setNativeAdContext() does
                                     // not switch to lockQueue_ itself. A failed load leaves the
                                     // current context in place.
                                     if (context) self->setNativeAdContext(context);
                                     auto callbacks = std::move(self->nativeAdLoadCompletionHandlers_);
                                     self->nativeAdLoadCompletionHandlers_.clear();
                                     callBackInOrder(std::move(callbacks), context, error);
                                     self->nativeAdContextLoadInProgress_.store(false);
                                 });
                             });
}

void GADJSContextController::setNativeAdContext(std::shared_ptr<GADJSContext> context) {
    std::weak_ptr<GADJSContextController> weak = weak_from_this();
    nativeAdContextObservers_ = std::make_unique<GADObserverCollection>();
    // Registered before the move below empties the local pointer. Only this page is observed, so
    // the handler need not compare senders.
    nativeAdContextObservers_->addObserverForName(kGADWebContextTerminateNotification, context, nullptr,
                                                  [weak](const GADNotification&) {
                                                      if (auto self = weak.lock())
                                                          self->handleNativeJSContextProcessDidTerminate();
                                                  });
    nativeAdContext_ = std::move(context);
    const double interval = GADSettings::sharedInstance()->doubleForKey("native_js_refresh_interval");
    if (interval <= 0) return;
    GADDispatchAfter(GADDispatchTimeFromInterval(interval), platform::DispatchQueue::main(), [weak] {
        if (auto self = weak.lock()) self->loadNativeAdContext();
    });
}

void GADJSContextController::handleNativeJSContextProcessDidTerminate() {
    auto self = shared_from_this();
    // Starts no load: the next request, or a refresh timer still pending, does that.
    lockQueue_->async([self] {
        self->nativeAdContext_.reset();
        self->nativeAdContextObservers_.reset();
    });
}

void GADJSContextController::drainForTesting() {
    // Returns once the blocks queued earlier have run; work they passed on to the main or global
    // queue is not waited for.
    lockQueue_->sync([] {});
}

bool GADJSContextController::newerSDKCoreContextWaitingForTesting() {
    bool waiting = false;
    // Also true when the active page is gone and the next one has not been promoted yet, as this
    // test promotes nothing.
    lockQueue_->sync([&] { waiting = nextSDKCoreContext_ && nextSDKCoreContext_ != activeSDKCoreContext_.lock(); });
    return waiting;
}

std::vector<std::string> GADJSContextController::referencedRequestIDsForTesting() {
    std::vector<std::string> keys;
    lockQueue_->sync([&] {
        for (const auto& [key, value] : SDKCoreContextReferencedIDs_) keys.push_back(key);
    });
    return keys;
}
