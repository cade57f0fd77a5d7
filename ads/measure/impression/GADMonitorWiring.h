#pragma once
// The four wiring functions that attach the standard sets of monitors to a rendered ad, each in
// a fixed order. Every argument may be null unless said otherwise; a monitor that cannot be made
// from null arguments is simply not attached.

#include <memory>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {
class Object;
class UIView;
}  // namespace platform
class GADAdContent;
class GADClickProtection;
class GADExpandActionMonitorConfiguration;
class GADJavascriptEvaluating;
class GADMonitorOwner;
class GADWebAdView;

// Intermission, lifecycle pings, impression, exposure (following visibility for "banner" and
// "native"), paid event, performance and analytics events.
void GADAddStandardAdMonitors(const std::shared_ptr<GADAdContent>& ad, const std::shared_ptr<platform::UIView>& adView,
                              const std::string& adType, const platform::Value::Dictionary& adConfiguration,
                              const std::shared_ptr<platform::Object>& messageSource);

// View visibility, ad visibility, one-pixel impression, manual impression, refresh and, with
// "is_scroll_aware", scroll (last).
void GADAddBannerViewMonitors(const std::shared_ptr<GADAdContent>& ad,
                              const std::shared_ptr<platform::Object>& refreshMessageSource,
                              const std::shared_ptr<platform::UIView>& view,
                              const platform::Value::Dictionary& adConfiguration);

// Open action, in-app store, open deep link and signals, added to the owner. The message source
// is the page whose actions they answer (an object that evaluates scripts).
void GADAddClickMonitors(GADMonitorOwner& owner, const std::shared_ptr<GADAdContent>& ad,
                         const std::shared_ptr<platform::UIView>& adView,
                         const std::shared_ptr<platform::Object>& messageSource,
                         const std::shared_ptr<GADJavascriptEvaluating>& evaluator,
                         const std::shared_ptr<GADClickProtection>& clickProtection,
                         const platform::Value::Dictionary& storeKitParameters, bool shouldCallNativeClickDelegate);
void GADAddClickMonitors(GADMonitorOwner& owner, const std::shared_ptr<GADAdContent>& ad,
                         const std::shared_ptr<GADWebAdView>& webAdView,
                         const std::shared_ptr<GADClickProtection>& clickProtection,
                         const platform::Value::Dictionary& storeKitParameters, bool shouldCallNativeClickDelegate);

// MRAID action monitor, then the web view's visibility-change monitor.
void GADAddMRAIDMonitors(GADMonitorOwner& owner, const std::shared_ptr<GADAdContent>& ad,
                         const std::shared_ptr<platform::Object>& visibilityMessageSource,
                         const std::shared_ptr<GADWebAdView>& webAdView,
                         const std::shared_ptr<GADExpandActionMonitorConfiguration>& configuration);
