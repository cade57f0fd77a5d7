#pragma once
// The text assets of a native response, copied into a native ad's assets dictionary under the
// keys the assets read, with the test label on the headline of a test ad.

#include "platform/foundation/Value.h"

// "headline", "call_to_action", "body", "store", "price", "advertiser" (texts) and "rating"
// (a number, as "star_rating"), each only when present with its type.
void GADCopyNativeTextAssets(platform::Value::Dictionary& assets, const platform::Value::Dictionary& nativeResponse);
