#pragma once
// The sources every ad request carries ("rs", "gesture", "skp", "scene_size", "safe_area",
// "ri") and the adders that put per-request sources on a targeting under their fixed keys.
// The main-queue sources read user-interface state when the request's signals are collected;
// the static ones hold the values of the moment the adder ran.

#include <memory>
#include <set>
#include <string>

#include "platform/foundation/Value.h"

class GADSignalSource;
struct GADAdSize;
class GADTargeting;

// {"cap_noiap": "0"/"1"} while "gads:store:cmp" is on; the store is asked once per process.
std::shared_ptr<GADSignalSource> GADPaymentsSignalSource();
// {"scene_size": {x, y, width, height}} of the target's scene; nothing without one.
std::shared_ptr<GADSignalSource> GADSceneBoundsSignalSource(const std::shared_ptr<GADTargeting>& target);
// "sa_w", "sa_h", "sam_t", "sam_b", "sam_l", "sam_r" of the target scene's first window (else the
// main window); nothing without a window.
std::shared_ptr<GADSignalSource> GADSafeAreaSignalSource(const std::shared_ptr<GADTargeting>& target);
// The touch and click signal module's gesture entry as one name and value.
std::shared_ptr<GADSignalSource> GADGestureSignalSource();

// "rs", "gesture", "skp", "scene_size", "safe_area" and "ri", in this order.
void GADAddCommonSignalSources(const std::shared_ptr<GADTargeting>& targeting);
// "ctid" when the array is not empty.
void GADAddCustomTemplateIDsSignalSource(GADTargeting& targeting, const platform::Value::Array& identifiers);
void GADAddNativeTemplatesSignalSource(GADTargeting& targeting, const std::set<std::string>& templates);
// "nas": what the SDK knows of the native ad views' rendering, as of now.
void GADAddNativeAdSettingsSignalSource(GADTargeting& targeting);
void GADAddRewardedAdSignalSource(const std::shared_ptr<GADTargeting>& targeting);
// "ins" for an inline-adaptive size.
void GADAddInlineAdaptiveSlotSignalSource(const std::shared_ptr<GADTargeting>& targeting, const GADAdSize& size);
// "vas" when the array of boxed sizes is not empty.
void GADAddValidAdSizesSignalSource(const std::shared_ptr<GADTargeting>& targeting, const platform::Value::Array& boxedSizes);
// "as", the requested size.
void GADAddAdSizeSignalSource(const std::shared_ptr<GADTargeting>& targeting, const GADAdSize& size);
