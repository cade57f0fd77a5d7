#pragma once
// Descriptions of a native ad's view on screen for the native page and the server: where the ad
// view and each asset view lie, how much of each shows, whether an asset is covered, its colours
// and text, the scroll view around the ad, where a touch fell and when the user last touched.
// All plain values. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "ads/native/tracking/GADNativeAssetViewTracker.h"
#include "platform/foundation/Value.h"
#include "platform/util/Geometry.h"

class GADInternalNativeAd;
class GADTouchGestureRecognizer;
namespace platform {
class UIView;
}

// The view signal of the ad's registered view, or of no view when none is registered.
platform::Value::Dictionary GADNativeAdViewSignalsForNativeAd(const std::shared_ptr<GADInternalNativeAd>& ad);

// Keys "ad_view_signal", "asset_view_signal", "policy_validator_enabled", "screen" and
// "scroll_view_signal"; `ad` may be null.
platform::Value::Dictionary GADNativeAdViewSignalDictionary(const std::shared_ptr<platform::UIView>& adView,
                                                            const GADNativeAssetViewTracker::NamedViews& assetViews,
                                                            const std::shared_ptr<platform::UIView>& adChoicesContentView,
                                                            const std::shared_ptr<GADInternalNativeAd>& ad);

// {assetID: entry}; empty without a view or asset ID.
platform::Value::Dictionary GADNativeAssetSignalEntry(const std::shared_ptr<platform::UIView>& view,
                                                      const std::optional<std::string>& assetID,
                                                      const std::shared_ptr<platform::UIView>& adView,
                                                      const std::shared_ptr<GADInternalNativeAd>& ad,
                                                      const GADNativeAssetViewTracker::NamedViews& assetViews);

// {"click_signal": {"asset_id", "click_point"}}: the point in the ad view's coordinates.
platform::Value::Dictionary GADClickPointSignalDictionary(const std::optional<std::string>& assetID,
                                                          platform::CGPoint point);

// {"touch_signal": {...}}: milliseconds since the recognizer's last touch and last touch-down.
platform::Value::Dictionary GADTouchTimingSignalDictionary(const GADTouchGestureRecognizer* recognizer);
