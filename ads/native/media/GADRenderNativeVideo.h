#pragma once
// Hands a native video's description to the SDK's native video page, which then drives the
// player. Main thread only.

#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class GADWebAdView;

// Nothing when the script was sent; an error for a missing description or one that cannot be
// written as JSON. The page's answer is not awaited.
std::optional<platform::Error> GADRenderNativeVideo(GADWebAdView& view,
                                                    const std::optional<platform::Value>& videoConfiguration);
