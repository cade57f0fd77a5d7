#pragma once
// The native-ad page (setting native_ad_html_url) in a script context of its own, configured by
// native_preprocess_wv_config. The callback runs where the load ends (the main thread): the
// loaded context, or none and the load's error.

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

class GADEventContext;
class GADJSContext;

using GADNativeAdJSContextCallback =
    std::function<void(std::shared_ptr<GADJSContext> context, std::optional<platform::Error> error)>;

// `messageSource` none: the context is its own.
void GADLoadNativeAdJSContext(std::shared_ptr<GADEventContext> eventContext,
                              const std::shared_ptr<platform::Object>& messageSource,
                              GADNativeAdJSContextCallback callback);
