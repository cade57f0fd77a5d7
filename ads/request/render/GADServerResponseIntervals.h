#pragma once
// The intervals and time-outs of an ad answer, held to their ranges (GADServerInterval.h) before
// any reader sees them: the banner refresh interval and preload delay of "common", and each ad
// configuration's render time-out and full-screen timings. Only numbers are looked at, since
// the readers take nothing else; one that is no finite number is removed, as if absent. The
// answer reaches the SDK through the SDK Core page's JSON, where a number too large for a double
// has no spelling but null: a null is therefore no finite number either. A refresh interval of
// zero or less turns the banner's refresh off, which is said on the console.

#include "platform/foundation/Value.h"

platform::Value::Dictionary GADServerResponseWithBoundedIntervals(platform::Value::Dictionary configuration);
