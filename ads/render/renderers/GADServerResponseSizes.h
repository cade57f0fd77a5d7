#pragma once
// The sizes an ad configuration gives a banner: the first entry of "ad_sizes" or of
// "container_sizes"; a missing entry is 0 x 0 with flags 0.

#include "ads/formats/banner/GADAdSize.h"
#include "platform/foundation/Value.h"

GADAdSize GADAdSizeFromServerResponse(const platform::Value::Dictionary& adConfiguration);
GADAdSize GADContainerSizeFromServerResponse(const platform::Value::Dictionary& adConfiguration);
