#pragma once
// The sizes an ad configuration gives a banner: the first entry of "ad_sizes" or of
// "container_sizes"; a missing entry is 0 x 0 with flags 0.

#include "ads/formats/banner/GADAdSize.h"
#include "platform/foundation/Value.h"

namespace platform {
class UIView;
}

GADAdSize GADAdSizeFromServerResponse(const platform::Value::Dictionary& adConfiguration);
GADAdSize GADContainerSizeFromServerResponse(const platform::Value::Dictionary& adConfiguration);
// The container size of a view made elsewhere (a mediated banner); with
// "use_third_party_container_height" its height is the view's frame height.
platform::CGSize GADContainerSizeForView(const platform::Value::Dictionary& adConfiguration, const platform::UIView& view);
