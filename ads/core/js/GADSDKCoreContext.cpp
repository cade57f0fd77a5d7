/*
 * Wraps one script context and turns native requests into calls of page functions. The operations
 * with an answer shape their argument as a dictionary, choose between the plain and the named
 * form, and go through `call`, which passes the completion on. Installing a script context also
 * creates the monitors that listen to that page. Activation pushes the saved state in and then
 * asks for constants, whose answer is applied as settings. The provider of the signals for that
 * request is shared by the whole process, behind its own lock.
 */
#include "ads/core/js/GADSDKCoreContext.h"

#include <mutex>

#include "ads/core/cache/GADCacheMonitor.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/js/GADPersistentStateMonitor.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADJSON.h"
#include "ads/render/monitors/GADLocalStorageMonitor.h"
#include "ads/render/web/GADJSContext.h"
#include "ads/render/web/GADJSFunction.h"
#include "platform/ui/kit/UIDevice.h"

using platform::Value;

namespace {

std::mutex gProviderLock;
GADSDKCoreContext::ConstantsSignalsProvider gConstantsSignalsProvider;

// The named form calls a page function by name in the page's own world, which systems before 14
// cannot do.
bool namedFormAvailable() { return platform::UIDevice::currentDevice().systemVersionAtLeast("14.0"); }

// The system check comes first, so before 14 the switch has no effect and the plain form is used.
bool switchOn(const char* key) { return namedFormAvailable() && GADSettings::sharedInstance()->boolForKey(key); }

}  // namespace

std::shared_ptr<GADSDKCoreContext> GADSDKCoreContext::make() {
    return std::shared_ptr<GADSDKCoreContext>(new GADSDKCoreContext());
}

GADSDKCoreContext::~GADSDKCoreContext() = default;

// `context_` must be set first, because `messageSource()` reads it to tell the monitors whose
// actions to listen for. Installing another context replaces the monitors along with it.
void GADSDKCoreContext::setJSContext(std::shared_ptr<GADJSContext> context) {
    context_ = std::move(context);
    persistentStateMonitor_ = GADPersistentStateMonitor::make(context_);
    cacheMonitor_ = context_ ? GADCacheMonitor::make(messageSource(), context_) : nullptr;
    localStorageMonitor_ = context_ ? GADLocalStorageMonitor::make(messageSource()) : nullptr;
}

std::shared_ptr<platform::Object> GADSDKCoreContext::messageSource() const { return context_; }

// Both forms start from a function made for `plainName`; `named` only decides how it is invoked.
// Without a context or function the completion gets the general internal error at once, on the
// caller's thread, before `call` returns. The completion may be null.
void GADSDKCoreContext::call(const char* plainName, const char* namedName, bool named, Value argument,
                             Completion completion) {
    auto function = context_ ? context_->functionWithName(plainName) : nullptr;
    if (!function) {
        if (completion) completion(std::nullopt, GADInternalErrorWithCode(GADInternalErrorGeneral));
        return;
    }
    if (named) {
        function->callFunctionWithName(namedName, std::move(argument), std::move(completion));
    } else {
        function->callWithArguments(std::move(argument), std::move(completion));
    }
}

void GADSDKCoreContext::normalizeAdBody(std::optional<std::string> body,
                                        const std::optional<Value::Dictionary>& headers, int64_t statusCode,
                                        const GADSDKCoreNormalizationSource& serverRequest, Completion completion) {
    Value::Dictionary request;
    request["signals"] = serverRequest.signals ? Value(*serverRequest.signals) : Value();
    const std::string baseURL = serverRequest.baseURL ? serverRequest.baseURL->absoluteString() : "";
    // The request address and post body are sent only when there is no base address. With a base
    // address, "base_url" holds it and the other two keys are absent; without one, "base_url" is
    // null and each of the two is added only if it is not empty.
    request["base_url"] = baseURL.empty() ? Value() : Value(baseURL);
    if (baseURL.empty()) {
        const std::string url = serverRequest.requestURL ? serverRequest.requestURL->absoluteString() : "";
        if (!url.empty()) request["ad_request_url"] = Value(url);
        if (serverRequest.postBodyString && !serverRequest.postBodyString->empty()) {
            request["ad_request_post_body"] = Value(*serverRequest.postBodyString);
        }
    }
    // Built by moves: the body (a creative of megabytes) is not copied on its way to the page.
    Value::Dictionary response;
    response["status"] = Value(statusCode);
    response["headers"] = headers ? Value(*headers) : Value();
    response["body"] = body ? Value(std::move(*body)) : Value();
    Value::Dictionary argument;
    argument["request"] = Value(std::move(request));
    argument["response"] = Value(std::move(response));
    call("zivire.vira.response.normalize", "VIRA_normalizeResponse", switchOn("normalize_async_js"), Value(std::move(argument)),
         std::move(completion));
}

void GADSDKCoreContext::adDictionaryFromSignals(const Value::Dictionary& signals, Completion completion) {
    call("zivire.vira.request.adDictionary", "VIRA_getAdDictionaryWithErrors", switchOn("ad_url_async_js"),
         Value(signals), std::move(completion));
}

void GADSDKCoreContext::patchClientSideRequestBuildingOutput(const Value::Dictionary& output, Completion completion) {
    // No setting governs this call: the system version alone picks the form.
    call("zivire.vira.request.patchCSRB", "VIRA_PatchCSRB", namedFormAvailable(), Value(output), std::move(completion));
}

void GADSDKCoreContext::encryptSignalDictionary(const Value::Dictionary& signals, Completion completion) {
    call("zivire.vira.request.getSignals", "VIRA_getSignals", switchOn("scar_signals_async_js"), Value(signals),
         std::move(completion));
}

void GADSDKCoreContext::runGcacheWithArguments(const Value::Dictionary& arguments, Completion completion) {
    // Unlike the other operations, the arguments are nested under "params" next to an "action"
    // naming the operation, so they can't collide with that key.
    call("VIRA_Cache", "VIRA_handleCacheRequest", switchOn("cache_async_js"),
         Value(Value::Dictionary{{"action", Value("gcache")}, {"params", Value(arguments)}}), std::move(completion));
}

void GADSDKCoreContext::fetchRemoteConfigurationWithSignals(const Value::Dictionary& signals, Completion completion) {
    call("zivire.vira.config.fetchAppSettings", "VIRA_fetchAppSettingsUnwrapped", switchOn("cld_async_js"),
         Value(signals), std::move(completion));
}

void GADSDKCoreContext::postEventLogs(const Value::Dictionary& payload) {
    // No completion is passed, so a failed post is not reported to the caller.
    call("zivire.vira.logging.postEvents", "VIRA_postLoggingEvents", switchOn("csi_async_js"), Value(payload), nullptr);
}

void GADSDKCoreContext::setConstantsSignalsProvider(ConstantsSignalsProvider provider) {
    std::lock_guard<std::mutex> lock(gProviderLock);
    gConstantsSignalsProvider = std::move(provider);
}

void GADSDKCoreContext::requestSDKCoreConstantsUpdateWithRequestOrigin(const std::optional<std::string>& origin) {
    // The closures hold `self`, so the page outlives both the provider's work and the call even if
    // every other holder lets go. This needs the object to be owned by a shared pointer, as
    // `make()` ensures.
    auto self = std::static_pointer_cast<GADSDKCoreContext>(shared_from_this());
    auto ask = [self](std::optional<Value::Dictionary> signals) {
        // A failed call applies an empty answer: the experiment identifiers are still reset.
        self->call("zivire.vira.sdkConstants.getSdkConstants", "VIRA_getSdkConstantsUnwrapped",
                   switchOn("constants_async_js"), Value(signals.value_or(Value::Dictionary{})),
                   [self](std::optional<Value::Dictionary> result, std::optional<platform::Error>) {
                       self->updateSDKCoreConstants(result.value_or(Value::Dictionary{}), true);
                   });
    };
    ConstantsSignalsProvider provider;
    {
        // The provider is copied under the lock and run outside it, so one that takes long or
        // installs another provider can't block or deadlock on this mutex.
        std::lock_guard<std::mutex> lock(gProviderLock);
        provider = gConstantsSignalsProvider;
    }
    if (provider) {
        provider(origin, ask);
    } else {
        ask(std::nullopt);
    }
}

void GADSDKCoreContext::notifyBlockedOpenActionWithParameters(const Value::Dictionary& parameters) {
    if (context_) context_->asyncEvaluateFunction("navigationBlocked", parameters);
}

void GADSDKCoreContext::reloadSavedState() {
    if (!context_) return;
    std::string json;
    if (persistentStateMonitor_)
        json = GADJSONStringFromObject(Value(persistentStateMonitor_->savedState())).value_or("");
    // The JSON is pasted in as a script literal, so the page function receives an object, not a
    // text: VIRA_reloadSavedState({"version":1}). If there is no JSON, it is called without an
    // argument.
    context_->evaluateScript("VIRA_reloadSavedState(" + json + ")");
}

// The state script is issued before the constants are requested; swapping the two would ask the
// page for constants before it was handed its saved state.
void GADSDKCoreContext::activate() {
    reloadSavedState();
    requestSDKCoreConstantsUpdateWithRequestOrigin(std::nullopt);
}
