#pragma once
// The tests' own renderer for "FirstPartyRendererInterstitial": the configuration's "ad_html" in a
// web ad view, full screen behind the SDK's close button, with the configuration applied to the
// controller and the monitors that let the creative act on its ad (close, reward, orientation,
// shown and hidden). Measurement monitors are left out: these tests are about the formats.

#include <atomic>

#include "ads/formats/fullscreen/GADFullScreenAdContent.h"

namespace fullscreene2e {

// The format the next rendered ad gets.
extern std::atomic<long> renderedFormat;

// Registers the renderer under the class name the rendering bundle looks up; once per process.
void registerTestInterstitialRenderer();

}  // namespace fullscreene2e
