/*
 * Runs scripts and callbacks in a JavaScript context of its own, confined to one serial queue. The
 * factory creates the timer, the network bridge and the queue, and setUp then queues the
 * installation of the host object, ahead of any injected script. Timer and bridge reach the
 * executor through a weak reference. invokeScript and the invokeCallback overloads do not switch
 * queues themselves, so their callers must already be on it.
 */
#include "ads/measure/omid/GADOMIDLightJSExecutor.h"

#include <cassert>

#include "platform/web/JSContext.h"
#include "platform/web/JSValue.h"

namespace {
// The script literal in setUp spells this name out as well; the two must change together, or the
// methods are installed on an object that was not created.
constexpr const char* kHostObjectName = "omidNative";
}

std::shared_ptr<GADOMIDLightJSExecutor> GADOMIDLightJSExecutor::lightJSExecutor() {
    std::shared_ptr<GADOMIDLightJSExecutor> executor(new GADOMIDLightJSExecutor(
        GADOMIDJSTimer::timer(), GADOMIDJSNetworkBridge::make(),
        platform::DispatchQueue::makeSerial(kGADOMIDLightJSExecutorQueueLabel)));
    // Cannot move into the constructor: weak_from_this is empty until a shared_ptr owns the
    // object.
    executor->setUp();
    return executor;
}

GADOMIDLightJSExecutor::GADOMIDLightJSExecutor(std::shared_ptr<GADOMIDJSTimer> timer,
                                               std::shared_ptr<GADOMIDJSNetworkBridge> networkBridge,
                                               std::shared_ptr<platform::DispatchQueue> dispatchQueue)
    // Made on the caller's thread, used only on the queue from here on.
    : jsContext_(platform::JSContext::make()),
      timer_(std::move(timer)),
      networkBridge_(std::move(networkBridge)),
      dispatchQueue_(std::move(dispatchQueue)) {}

GADOMIDLightJSExecutor::~GADOMIDLightJSExecutor() = default;

void GADOMIDLightJSExecutor::setUp() {
    timer_->setJSInvoker(weak_from_this());
    networkBridge_->setJSInvoker(weak_from_this());
    dispatchQueue_->async([weakSelf = weak_from_this()] {
        auto self = weakSelf.lock();
        if (!self) return;
        // A verification script's mistakes are its own; they must not stay pending here.
        self->jsContext_->setExceptionHandler([](platform::JSContext&, const platform::JSException&) {});
        self->jsContext_->evaluateScript("this.omidNative = {};");
        self->timer_->setupMethodsForJSObject(*self->jsContext_, kHostObjectName);
        self->networkBridge_->setupMethodsForJSObject(*self->jsContext_, kHostObjectName);
    });
}

void GADOMIDLightJSExecutor::injectJavaScriptFromString(const std::string& script) {
    dispatchQueue_->async([weakSelf = weak_from_this(), script] {
        if (auto self = weakSelf.lock()) self->invokeScript(script);
    });
}

void GADOMIDLightJSExecutor::invokeScript(const std::string& script) {
    if (script.empty()) return;
    jsContext_->evaluateScript(script);
}

void GADOMIDLightJSExecutor::invokeCallback(const std::shared_ptr<platform::JSValue>& callback) {
    if (!callback) return;
    // A string is run as source text, the way browsers treat setTimeout with a string in place of
    // a function.
    if (callback->isString()) {
        invokeScript(callback->toString());
        return;
    }
    if (callback->isUndefined() || callback->isNull()) return;
    callback->callWithValues({});
}

// Unlike the overload above, this one does not evaluate strings. A missing argument gives a call
// with no arguments at all, not one with null.
void GADOMIDLightJSExecutor::invokeCallback(const std::shared_ptr<platform::JSValue>& callback,
                                            const std::optional<platform::Value>& argument) {
    if (!callback) return;
    if (argument) {
        callback->callWithArguments({*argument});
    } else {
        callback->callWithArguments({});
    }
}

// Checks in debug builds only; with NDEBUG defined the assert disappears.
void GADOMIDLightJSExecutor::assertOnJavaScriptQueue() const { assert(dispatchQueue_->isCurrent()); }
