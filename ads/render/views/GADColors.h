#pragma once
// Colours from and to the packed hexadecimal forms creatives and servers use. The two directions
// differ on purpose: the reader takes RRGGBB and a separate alpha, the writer packs RRGGBBAA.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/ui/kit/UIColor.h"

platform::UIColor GADColorWithRGBAHex(uint32_t value, double alpha);
// "#RRGGBB" (leading white space and "#" skipped), fully opaque; none for an empty text or one
// without hexadecimal digits where the number starts.
std::optional<platform::UIColor> GADColorFromHexString(std::string_view text);
uint32_t GADRGBAHexFromColor(const platform::UIColor& color);
