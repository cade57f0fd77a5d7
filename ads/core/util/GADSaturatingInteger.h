#pragma once
// Whole numbers from the doubles that creatives, pages, servers and settings hand in: truncated
// toward zero and held at the limits of int64_t, NaN giving 0, as the phone's conversion does.
// A plain cast of a value beyond the limits is undefined.

#include <cstdint>

int64_t GADSaturatingInteger(double value);
