#pragma once
// The one serial queue "com.zivire.vorov.n.rtb-signals" on which bidding signal sources add
// their entries to a request's "rtb" array, one after another.

#include <memory>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Value.h"

const std::shared_ptr<platform::DispatchQueue>& GADRTBSignalsQueue();

inline constexpr const char* kGADRTBSignalKey = "rtb";

// Appends the entry to the array under "rtb", making the array when there is none (a value of
// another kind there is replaced).
void GADAppendRTBEntry(platform::Value::Dictionary& signals, platform::Value::Dictionary entry);
