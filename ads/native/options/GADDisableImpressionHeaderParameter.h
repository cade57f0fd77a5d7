#pragma once
// The request key that tells the server the publisher reports impressions by hand.

#include <optional>

#include "platform/foundation/Value.h"

// {"d_imp_hdr": "1"} when disabled; none otherwise.
std::optional<platform::Value::Dictionary> GADDisableImpressionHeaderParameter(bool disable);
