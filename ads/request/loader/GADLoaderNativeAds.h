#pragma once
// The native ads an ad loader hands out. A native renderer answers with a GADInternalNativeAd that
// names its public class; the loader makes that class by name (platform::ClassRegistry) and
// initialises it from the internal ad. The native ad classes derive from GADNativeAd or
// GADCustomNativeAd, which decides the delegate call that receives them.

#include "ads/native/ad/GADCustomNativeAd.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/native/ad/GADPublicNativeAd.h"
