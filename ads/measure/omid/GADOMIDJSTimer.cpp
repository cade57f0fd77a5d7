/*
 * Gives scripts setTimeout, setInterval and their clear functions, built on delayed blocks of the
 * invoker's queue. The set of live identifiers decides whether a block still counts: scheduling
 * adds an identifier, handleTimer checks it when the delay ends, and cancelling only removes it,
 * so a cancelled block still wakes but does nothing. The application's active state, followed
 * through notifications, selects the shortest delay allowed. An invoker must be set before timers
 * are scheduled, since without one no block is queued.
 */
#include "ads/measure/omid/GADOMIDJSTimer.h"

#include <algorithm>
#include <cmath>

#include "ads/measure/omid/GADOMIDJSHostObject.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/web/JSContext.h"
#include "platform/web/JSValue.h"

namespace {

using Arguments = std::vector<std::shared_ptr<platform::JSValue>>;

// A delay the script gave: not a number, or negative, counts as none.
double delayOf(const Arguments& arguments) {
    auto value = GADOMIDHostArgument(arguments, 1);
    const double ms = value ? value->toDouble() : 0;
    // NaN, infinity and -5 all become 0, which scheduling later raises to the current minimum.
    return std::isfinite(ms) && ms > 0 ? ms : 0;
}

// An identifier the script gave; 0 (never handed out) for anything that is not one.
uint64_t identifierOf(const Arguments& arguments) {
    auto value = GADOMIDHostArgument(arguments, 0);
    const double id = value ? value->toDouble() : 0;
    // The range is tested before the cast because converting a double that uint64_t cannot hold is
    // undefined. A fraction is cut off, so 3.7 names timer 3.
    return std::isfinite(id) && id >= 1 && id <= 9.0e15 ? static_cast<uint64_t>(id) : 0;
}

}  // namespace

std::shared_ptr<GADOMIDJSTimer> GADOMIDJSTimer::timer() {
    std::shared_ptr<GADOMIDJSTimer> timer(new GADOMIDJSTimer());
    timer->isAppActive_ =
        platform::UIApplication::sharedApplication()->applicationState() == platform::UIApplicationState::Active;
    // This cannot move into the constructor: weak_from_this gives an empty pointer until a
    // shared_ptr owns the object.
    timer->observeApplication();
    return timer;
}

void GADOMIDJSTimer::observeApplication() {
    const void* application = platform::UIApplication::sharedApplication().get();
    std::weak_ptr<GADOMIDJSTimer> weakSelf = weak_from_this();
    for (const char* name : {platform::UIApplicationDidBecomeActiveNotification,
                             platform::UIApplicationWillResignActiveNotification,
                             platform::UIApplicationDidEnterBackgroundNotification}) {
        // Resigning active and entering the background both count as inactive.
        const bool active = std::string_view(name) == platform::UIApplicationDidBecomeActiveNotification;
        observers_.push_back(platform::NotificationCenter::defaultCenter()->addObserver(
            name, application, nullptr, [weakSelf, active](const platform::Notification&) {
                if (auto self = weakSelf.lock()) self->setAppActive(active);
            }));
    }
}

void GADOMIDJSTimer::setAppActive(bool active) {
    auto invoker = invoker_.lock();
    if (!invoker) return;
    // The flag changes on the invoker's queue, where handleTimer reads it when it reschedules an
    // interval.
    invoker->dispatchQueue()->async([weakSelf = weak_from_this(), active] {
        if (auto self = weakSelf.lock()) self->isAppActive_ = active;
    });
}

void GADOMIDJSTimer::setupMethodsForJSObject(platform::JSContext& context, std::string_view objectName) {
    std::weak_ptr<GADOMIDJSTimer> weakSelf = weak_from_this();
    auto scheduler = [weakSelf](bool repeatable) {
        return [weakSelf, repeatable](platform::JSContext& context, const Arguments& arguments) -> std::shared_ptr<platform::JSValue> {
            auto self = weakSelf.lock();
            if (!self) return nullptr;
            // Scripts pass the callback first and the delay second. The identifier goes back to
            // them as a script value for the clear functions.
            const uint64_t id = self->scheduleTimer(delayOf(arguments), GADOMIDHostArgument(arguments, 0), repeatable);
            return platform::JSValue::valueWithObject(platform::Value(id), context.shared_from_this());
        };
    };
    auto canceller = [weakSelf](platform::JSContext&, const Arguments& arguments) -> std::shared_ptr<platform::JSValue> {
        if (auto self = weakSelf.lock()) self->cancelTimer(identifierOf(arguments));
        return nullptr;
    };
    GADOMIDInstallHostFunction(context, objectName, "setTimeout", scheduler(false));
    GADOMIDInstallHostFunction(context, objectName, "setInterval", scheduler(true));
    // Both clear names share one canceller, and both kinds of timer share one counter, so
    // clearTimeout also stops an interval.
    GADOMIDInstallHostFunction(context, objectName, "clearTimeout", canceller);
    GADOMIDInstallHostFunction(context, objectName, "clearInterval", canceller);
}

double GADOMIDJSTimer::minTimeout() const { return isAppActive_ ? kActiveMinTimeoutMs : kInactiveMinTimeoutMs; }

uint64_t GADOMIDJSTimer::scheduleTimer(double timeoutMs, std::shared_ptr<platform::JSValue> callback, bool repeatable) {
    const uint64_t id = ++timerIdCounter_;
    // The identifier must be in the set before the block runs, or handleTimer would take the timer
    // for a cancelled one.
    timerIds_.insert(id);
    scheduleTimerWithId(id, timeoutMs, std::move(callback), repeatable);
    return id;
}

void GADOMIDJSTimer::scheduleTimerWithId(uint64_t timerId, double timeoutMs, std::shared_ptr<platform::JSValue> callback,
                                         bool repeatable) {
    auto invoker = invoker_.lock();
    if (!invoker) return;
    // The minimum is applied afresh at each scheduling while the requested delay is passed on
    // unchanged, so an interval adapts to the application's state at its next repeat. The queue
    // takes seconds: 250 ms becomes 0.25.
    const double delayMs = std::max(timeoutMs, minTimeout());
    invoker->dispatchQueue()->after(delayMs / 1000, [weakSelf = weak_from_this(), timerId, timeoutMs,
                                                     callback = std::move(callback), repeatable] {
        if (auto self = weakSelf.lock()) self->handleTimer(timerId, timeoutMs, callback, repeatable);
    });
}

void GADOMIDJSTimer::handleTimer(uint64_t timerId, double timeoutMs, std::shared_ptr<platform::JSValue> callback,
                                 bool repeatable) {
    if (!timerIds_.count(timerId)) return;
    // The timer's state is settled before its callback runs. An interval's next delay therefore
    // starts without waiting for the callback, and a callback that clears its own interval removes
    // the identifier, which turns the block already queued into a no-op.
    if (repeatable) {
        scheduleTimerWithId(timerId, timeoutMs, callback, true);
    } else {
        timerIds_.erase(timerId);
    }
    if (auto invoker = invoker_.lock()) invoker->invokeCallback(callback);
}

// Erasing 0 or an identifier that has already fired changes nothing.
void GADOMIDJSTimer::cancelTimer(uint64_t timerId) { timerIds_.erase(timerId); }

void GADOMIDJSTimer::cancelAllTimers() {
    auto invoker = invoker_.lock();
    if (!invoker) {
        timerIds_.clear();
        return;
    }
    // Clearing goes through the queue that fires the timers, so a timer block already ahead of it
    // there may still call its callback.
    invoker->dispatchQueue()->async([weakSelf = weak_from_this()] {
        if (auto self = weakSelf.lock()) self->timerIds_.clear();
    });
}
