#pragma once
// A native ad's handle on the native ad page: the hidden page whose functions pre-process native
// JSON, record impressions and clicks and compute signals for custom-rendered ads. The context is
// also the message source of the page's replies (creative actions) for its ad.
//
// Private contexts own a page of their own; shared ones use the SDK's one native ad page. A
// shared context with a notification key (the ad's "ad_mid") receives only the page's messages
// carrying that key, and sends the key with every SDK event.
//
// Contract:
//  - Both loads complete exactly once, on the main thread, with a context or an error.
//  - Page calls may come from any thread; the script context serialises them. Function results
//    arrive on the main thread.
//  - The key's message routing is registered and removed on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADEventContext.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class GADJSContext;

inline constexpr const char* kGADNativeAdContextSDKVersion = "12.1.0";

class GADNativeAdContext : public platform::Object, public GADEventContextSource, public GADJavascriptEvaluating {
public:
    using LoadCompletion =
        std::function<void(std::shared_ptr<GADNativeAdContext> context, std::optional<platform::Error> error)>;
    using ResultCompletion =
        std::function<void(std::optional<platform::Value::Dictionary> result, std::optional<platform::Error> error)>;

    // A context with a native ad page of its own.
    static void loadWithEventContext(std::shared_ptr<GADEventContext> eventContext, LoadCompletion completion);
    // A context on the SDK's shared native ad page; an empty key counts as none.
    static void loadSharedInstanceWithEventContext(std::shared_ptr<GADEventContext> eventContext,
                                                   std::optional<std::string> notificationKey,
                                                   LoadCompletion completion);

    GADNativeAdContext(std::shared_ptr<GADEventContext> eventContext, std::optional<std::string> notificationKey);
    ~GADNativeAdContext() override;

    void setJSContext(std::shared_ptr<GADJSContext> context);
    std::shared_ptr<GADJSContext> JSContext() const { return JSContext_; }
    const std::optional<std::string>& notificationKey() const { return notificationKey_; }

    // {"response": json, "sdk_params": {...}} to the page; none: internal error 22 "Empty native ad JSON.".
    void preprocessNativeAdDictionary(const std::optional<platform::Value::Dictionary>& json, ResultCompletion completion);
    // An empty dictionary is refused with an error event; the page's answer is not awaited.
    void handleImpression(const platform::Value::Dictionary& parameters);
    void handleClick(const platform::Value::Dictionary& parameters);
    // Signals of a custom-rendered ad ({"nas": ...}); an empty dictionary fails with error 22.
    void handleCustomRenderedNativeImpression(const platform::Value::Dictionary& parameters, ResultCompletion completion);
    void handleCustomRenderedNativeClick(const platform::Value::Dictionary& parameters, ResultCompletion completion);
    // The confirmation of an unconfirmed click, as a "onePointFiveClick" message to the page.
    void handleOnePointFiveClick(const platform::Value::Dictionary& parameters);

    void evaluateScript(const std::string& script, GADScriptCompletion completion = nullptr) override;
    void asyncEvaluateFunction(const std::string& name, const std::optional<platform::Value::Dictionary>& parameters) override;
    // With a key, the parameters go out as {"ad_mid": key} deep-merged with the given ones.
    void dispatchSDKEvent(const std::string& name, const std::optional<platform::Value::Dictionary>& parameters) override;

    std::shared_ptr<GADEventContext> context() const override { return eventContext_; }

private:
    struct PageFunction;
    void call(const PageFunction& function, const platform::Value& argument, ResultCompletion completion);

    std::shared_ptr<GADJSContext> JSContext_;
    const std::optional<std::string> notificationKey_;
    const std::shared_ptr<GADEventContext> eventContext_;
};
