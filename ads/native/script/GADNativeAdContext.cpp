/*
 * Turns an ad's calls into calls on the native ad page. A load obtains the script context and
 * hands it to setJSContext, which stores it and, given a key, registers this object for the page's
 * messages; the destructor removes that registration. The page function methods describe their
 * target as a PageFunction and leave the calling form to call. The script and event methods
 * forward straight to the script context and do nothing while there is none. The key and event
 * context are fixed at construction, so JSContext_ is the only member that changes.
 */
#include "ads/native/script/GADNativeAdContext.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/js/GADNativeAdJSContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/render/web/GADJSContext.h"
#include "ads/render/web/GADJSFunction.h"

using platform::Value;

// One page function: its dotted name, its name for the named calling form and the setting that
// selects that form.
struct GADNativeAdContext::PageFunction {
    const char* plain;
    const char* named;
    const char* setting;
};


void GADNativeAdContext::loadWithEventContext(std::shared_ptr<GADEventContext> eventContext, LoadCompletion completion) {
    // Made before the page exists because the loader takes it as an argument. The callback's
    // capture keeps it alive until the load ends.
    auto nativeContext = std::make_shared<GADNativeAdContext>(eventContext, std::nullopt);
    GADLoadNativeAdJSContext(eventContext, nativeContext,
                             [nativeContext, completion](std::shared_ptr<GADJSContext> context,
                                                         std::optional<platform::Error> error) {
                                 GADRunOnMainThread([nativeContext, completion, context, error] {
                                     if (!context) {
                                         // The loader's own error is preferred; code 5 stands in
                                         // when it gave none, so a null context is always paired
                                         // with an error.
                                         completion(nullptr, error.value_or(GADInternalErrorWithCode(5)));
                                         return;
                                     }
                                     // Must come before the completion, so that the caller can use
                                     // the page at once.
                                     nativeContext->setJSContext(context);
                                     completion(nativeContext, std::nullopt);
                                 });
                             });
}

void GADNativeAdContext::loadSharedInstanceWithEventContext(std::shared_ptr<GADEventContext> eventContext,
                                                            std::optional<std::string> notificationKey,
                                                            LoadCompletion completion) {
    // Dropped here so that the new context neither registers for messages nor adds an empty
    // "ad_mid" to its events.
    if (notificationKey && notificationKey->empty()) notificationKey.reset();
    GADJSContextController::sharedInstance()->asyncNativeAdContext(
        [eventContext, notificationKey, completion](std::shared_ptr<GADJSContext> context,
                                                    std::optional<platform::Error> error) {
            GADRunOnMainThread([eventContext, notificationKey, completion, context, error] {
                if (!context) {
                    completion(nullptr, error.value_or(GADInternalErrorWithCode(5)));
                    return;
                }
                // Each call makes a new context on the same shared page, so ads differ by their
                // key and event context and not by their page.
                auto nativeContext = std::make_shared<GADNativeAdContext>(eventContext, notificationKey);
                nativeContext->setJSContext(context);
                completion(nativeContext, std::nullopt);
            });
        });
}

GADNativeAdContext::GADNativeAdContext(std::shared_ptr<GADEventContext> eventContext,
                                       std::optional<std::string> notificationKey)
    : notificationKey_(std::move(notificationKey)), eventContext_(std::move(eventContext)) {}

// The task copies the script context and the key instead of capturing this, since the object is
// gone by the time a queued task runs.
GADNativeAdContext::~GADNativeAdContext() {
    if (!notificationKey_ || !JSContext_) return;
    GADRunOnMainThread([context = JSContext_, key = *notificationKey_] { context->unregisterMessageHandlerForKey(key); });
}

// Call this only once a shared_ptr owns the object: in the constructor weak_from_this would be
// empty and the registration would be skipped without notice.
void GADNativeAdContext::setJSContext(std::shared_ptr<GADJSContext> context) {
    JSContext_ = std::move(context);
    if (!notificationKey_ || !JSContext_) return;
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    GADRunOnMainThread([weakSelf, context = JSContext_, key = *notificationKey_] {
        // The weak pointer avoids extending the object's life just to register it. If it died
        // before the hop, nothing is registered.
        if (auto self = weakSelf.lock()) context->registerMessageSource(self, key);
    });
}

// Looks the function up by its dotted name for both calling forms, then lets the setting choose
// between them. The setting is read on each call, so a change applies from the next one.
void GADNativeAdContext::call(const PageFunction& function, const Value& argument, ResultCompletion completion) {
    auto pageFunction = JSContext_ ? JSContext_->functionWithName(function.plain) : nullptr;
    // Covers both a context that is not set yet and a page without this function; both give code
    // 5.
    if (!pageFunction) {
        if (completion) completion(std::nullopt, GADInternalErrorWithCode(5));
        return;
    }
    // handleImpression and handleClick pass no completion, so an empty one is replaced by a
    // function that does nothing and can still be called.
    ResultCompletion done = completion ? std::move(completion) : [](auto&&...) {};
    if (GADSettings::sharedInstance()->boolForKey(function.setting)) {
        pageFunction->callFunctionWithName(function.named, argument, std::move(done));
    } else {
        pageFunction->callWithArguments(argument, std::move(done));
    }
}

// Only an absent dictionary is refused. An empty one is sent to the page as an empty "response",
// unlike in the impression and click methods, which refuse empty parameters.
void GADNativeAdContext::preprocessNativeAdDictionary(const std::optional<Value::Dictionary>& json,
                                                      ResultCompletion completion) {
    if (!json) {
        GADLogErrorEventWithFormat(eventContext_, "Parameters passed for preprocessing native ad JSON must not be nil");
        completion(std::nullopt, GADInternalErrorWithCode(GADInternalErrorGeneral, "Empty native ad JSON."));
        return;
    }
    // Built once and shared by later calls; call only reads it.
    static const PageFunction function{"zivire.vira.nativeAds.preProcessJson", "VIRA_preProcessNativeJson",
                                       "preprocess_native_async_js"};
    Value::Dictionary argument{
        {"response", Value(*json)},
        {"sdk_params",
         Value(Value::Dictionary{{"sdk_version", Value(kGADNativeAdContextSDKVersion)}, {"is_nonagon", Value(true)}})}};
    call(function, Value(std::move(argument)), std::move(completion));
}

void GADNativeAdContext::handleImpression(const Value::Dictionary& parameters) {
    if (parameters.empty()) {
        GADLogErrorEventWithFormat(eventContext_, "Parameters passed for handle impression must be non-empty.");
        return;
    }
    static const PageFunction function{"zivire.vira.nativeAds.handleImpression", "VIRA_handleNativeImpression",
                                       "native_imp_async_js"};
    // With no completion to tell, a missing page function ends this call silently.
    call(function, Value(parameters), nullptr);
}

void GADNativeAdContext::handleClick(const Value::Dictionary& parameters) {
    if (parameters.empty()) {
        GADLogErrorEventWithFormat(eventContext_, "Parameters passed for handle click must be non-empty.");
        return;
    }
    static const PageFunction function{"zivire.vira.nativeAds.handleClick", "VIRA_handleNativeClick",
                                       "native_click_async_js"};
    call(function, Value(parameters), nullptr);
}

// The completion must not be null: the refusal below calls it directly, without the replacement
// that call makes.
void GADNativeAdContext::handleCustomRenderedNativeImpression(const Value::Dictionary& parameters,
                                                              ResultCompletion completion) {
    if (parameters.empty()) {
        GADLogErrorEventWithFormat(eventContext_, "Parameters passed for handle impression must be non-empty.");
        completion(std::nullopt, GADInternalErrorWithCode(GADInternalErrorGeneral, "Empty impression info."));
        return;
    }
    static const PageFunction function{"zivire.vira.nativeAds.getPublisherCustomRenderedImpressionSignals",
                                       "VIRA_getPublisherCustomRenderedImpressionSignals",
                                       "custom_native_imp_async_js"};
    call(function, Value(parameters), std::move(completion));
}

// Needs a non-null completion too, and differs from the impression method in its page function,
// setting and error text.
void GADNativeAdContext::handleCustomRenderedNativeClick(const Value::Dictionary& parameters,
                                                         ResultCompletion completion) {
    if (parameters.empty()) {
        GADLogErrorEventWithFormat(eventContext_, "Parameters passed for handle click must be non-empty.");
        completion(std::nullopt, GADInternalErrorWithCode(GADInternalErrorGeneral, "Empty click info."));
        return;
    }
    static const PageFunction function{"zivire.vira.nativeAds.getPublisherCustomRenderedClickSignals",
                                       "VIRA_getPublisherCustomRenderedClickSignals", "custom_native_click_async_js"};
    call(function, Value(parameters), std::move(completion));
}

// Works on a copy and sets the type last, so a "messageType" from the caller is overwritten. Empty
// parameters are accepted and send the type alone.
void GADNativeAdContext::handleOnePointFiveClick(const Value::Dictionary& parameters) {
    Value::Dictionary message = parameters;
    message["messageType"] = Value("onePointFiveClick");
    asyncEvaluateFunction("sendMessageToNativeJs", message);
}

void GADNativeAdContext::evaluateScript(const std::string& script, GADScriptCompletion completion) {
    if (JSContext_) JSContext_->evaluateScript(script, std::move(completion));
}

void GADNativeAdContext::asyncEvaluateFunction(const std::string& name,
                                               const std::optional<Value::Dictionary>& parameters) {
    if (JSContext_) JSContext_->asyncEvaluateFunction(name, parameters);
}

void GADNativeAdContext::dispatchSDKEvent(const std::string& name, const std::optional<Value::Dictionary>& parameters) {
    if (!JSContext_) return;
    // Without a key the parameters go out as given, and absent ones stay absent.
    if (!notificationKey_ || notificationKey_->empty()) {
        JSContext_->dispatchSDKEvent(name, parameters);
        return;
    }
    // With key "k1" and {"a": 1} the page gets {"ad_mid": "k1", "a": 1}; with no parameters it
    // still gets {"ad_mid": "k1"}.
    Value::Dictionary keyed{{"ad_mid", Value(*notificationKey_)}};
    if (parameters) GADDictionaryDeepMerge(keyed, *parameters);
    JSContext_->dispatchSDKEvent(name, keyed);
}
