#pragma once
// The actions of one server pattern-matching rule, applied to a request built on the device.

#include "ads/request/client/GADAdRequest.h"
#include "platform/foundation/Value.h"

// Applies the rule's actions in this order: "i" fixed parameters, "s" signal specs (values read
// from the signals), "c" console lines, "b" blob keys, "ak" allowed keys, "e"/"ec" the error,
// "u" the base URL, "a" cookies. Problems are error events and the rest still applies.
void GADApplyPatternMatchingRequest(GADAdRequest& request, const platform::Value::Dictionary& signals,
                                    const platform::Value::Dictionary& rule);
