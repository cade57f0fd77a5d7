#pragma once
// The intervals and time-outs of an ad answer, held to their ranges (GADServerInterval.h) before
// any reader sees them: the banner refresh interval and preload delay of "common", and each ad
// configuration's render time-out and full-screen timings. Only numbers are looked at, since
// the readers take nothing else; one that is no finite number is removed, as if absent.

#include "platform/foundation/Value.h"

platform::Value::Dictionary GADServerResponseWithBoundedIntervals(platform::Value::Dictionary configuration);
