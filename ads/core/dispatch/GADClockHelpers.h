#pragma once
// The SDK's clock for latencies, time stamps and throttling: time since boot, read through the
// platform clock (so tests drive it with a virtual clock).

#include <cstdint>

// Seconds since the system booted.
double GADSecondsSinceBoot();
// GADSecondsSinceBoot() x 1000, truncated.
int64_t GADMillisecondsSinceBoot();
// end - start; 0 when either stamp is below 1 or end precedes start.
int64_t GADElapsedMilliseconds(int64_t startMilliseconds, int64_t endMilliseconds);
