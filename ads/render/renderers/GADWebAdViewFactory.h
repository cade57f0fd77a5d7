#pragma once
// The web ad view of a first-party creative, configured from the "*_wv_config" setting of its
// ad type and the configuration's own keys (MRAID script, scrolling, scripts, measurement,
// test label). Main thread only.

#include <memory>
#include <string>

#include "platform/foundation/Value.h"

class GADEventContext;
class GADWebAdView;

// "interstitial" reads `interstitial_wv_config`, every other type `banner_wv_config`; a type
// other than "banner", "interstitial" and "app_open_ad" logs "Unsupported ad type. Ad type: %@".
std::shared_ptr<GADWebAdView> GADCreateWebAdViewForAdConfiguration(const platform::Value::Dictionary& adConfiguration,
                                                                   const std::string& adType,
                                                                   std::shared_ptr<GADEventContext> context);
