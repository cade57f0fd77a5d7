#pragma once
// Geometry values as dictionaries, and comparisons after rounding exact halves toward zero.

#include <optional>

#include "platform/foundation/Value.h"
#include "platform/util/Geometry.h"

platform::Value::Dictionary GADDictionaryFromRect(const platform::CGRect& rect);
platform::Value::Dictionary GADDictionaryFromSize(const platform::CGSize& size);
// The size from "width" and "height" when both are present, else the zero size.
platform::CGSize GADSizeFromDictionary(const platform::Value::Dictionary* dictionary);
platform::CGRect GADRectFromValue(const std::optional<platform::CGRect>& value);
// Nearest integer; exact halves go toward zero (2.5 -> 2, -2.5 -> -2).
double GADRoundHalfTowardZero(double value);
bool GADSizeEqualToSizeRounded(const platform::CGSize& a, const platform::CGSize& b);
bool GADRectEqualToRectRounded(const platform::CGRect& a, const platform::CGRect& b);
