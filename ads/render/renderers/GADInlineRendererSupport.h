#pragma once
// What the two first-party renderers read alike from an ad configuration and make alike for
// their ad: the creative's HTML and base URL, the ad's event context, the rendering metadata,
// the click protection and the monitors both attach after the standard sets.

#include <memory>
#include <optional>
#include <string>

#include "ads/request/render/GADAdRenderingMetadata.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

namespace platform {
class Object;
class UIView;
}  // namespace platform
class GADAdContent;
class GADClickProtection;
class GADEventContext;
class GADServerTransaction;
class GADWebAdView;

inline constexpr const char* kGADInlineRendererAdNetworkClassName = "GADMAdapterZivireVoRovAds";

struct GADInlineCreative {
    std::optional<std::string> html;   // "ad" → "ad_html"; none when absent or not text
    std::optional<platform::URL> baseURL;  // "ad" → "ad_base_url"
};

GADInlineCreative GADInlineCreativeFromConfiguration(const platform::Value::Dictionary& adConfiguration);
GADAdRenderingMetadata GADInlineRenderingMetadata();
// A child "ad" of the transaction's server request context.
std::shared_ptr<GADEventContext> GADInlineAdContext(const std::shared_ptr<const GADServerTransaction>& transaction);
// Auto-click protection as "safe_browsing" → "protection_enabled" says, with "debug_dialog_string".
std::shared_ptr<GADClickProtection> GADInlineClickProtection(const std::shared_ptr<GADAdContent>& ad,
                                                             const std::shared_ptr<platform::UIView>& view,
                                                             const platform::Value::Dictionary& adConfiguration);
// The safe-browsing monitor of the ad, configured by "safe_browsing" (empty when absent).
void GADInlineAddSafeBrowsingMonitor(const std::shared_ptr<GADAdContent>& ad,
                                     const std::shared_ptr<const GADServerTransaction>& transaction,
                                     const GADInlineCreative& creative,
                                     const platform::Value::Dictionary& adConfiguration);
// The Active View monitor of a web ad ("is_analytics_logging_enabled", "active_view"), and the
// application volume monitor that tells the creative the current audio state at once.
void GADInlineAddActiveViewMonitor(const std::shared_ptr<GADAdContent>& ad, const std::shared_ptr<GADWebAdView>& webAdView,
                                   const std::string& adFormat, const platform::Value::Dictionary& adConfiguration);
void GADInlineAddApplicationVolumeMonitor(const std::shared_ptr<GADAdContent>& ad,
                                          const std::shared_ptr<GADWebAdView>& webAdView);
platform::Value::Dictionary GADInlineDictionary(const platform::Value::Dictionary& adConfiguration, std::string_view key);
// The measurement monitor of a configuration with "enable_omid" ("omid_settings", "content_url",
// "impression_type").
void GADInlineAddAdVerificationMonitor(const std::shared_ptr<GADAdContent>& ad,
                                       const std::shared_ptr<GADWebAdView>& webAdView,
                                       const std::shared_ptr<platform::UIView>& friendlyObstructionView,
                                       const std::string& adType, const platform::Value::Dictionary& adConfiguration);
