#pragma once
// The slot and size values of a client-side request ("p_sz", "banner_format", "adk", "format",
// "sz", "sra_urls"), computed from the collected signal dictionary. The dictionary holds what
// signal sources wrote: a missing or mistyped value counts as absent. Stateless; reads the
// setting "max_sra".

#include <string>
#include <string_view>

#include "ads/formats/banner/GADAdSize.h"
#include "platform/foundation/Value.h"

platform::Value::Dictionary GADAdSlotSizeParameters(const platform::Value::Dictionary& signals);

// A size map's size; an inline adaptive size without height takes the screen's height ("u_h"),
// or its width ("u_w") when the size is landscape.
GADAdSize GADAdSizeFromSizeSignal(const platform::Value::Dictionary& sizeSignal,
                                  const platform::Value::Dictionary& signals);

// A stable 32-bit hash of the text's UTF-16 units, as unsigned decimal text ("0" for "").
std::string GADStringHashCode(std::string_view text);
