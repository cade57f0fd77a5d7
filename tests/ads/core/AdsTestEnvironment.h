#pragma once
// Every test of the program runs against a fresh data root and a bundle of its own whose
// Info.plist points the ad hosts at test names, installed before any SDK singleton exists.

#include <functional>
#include <string>

#include "platform/foundation/Value.h"

namespace adstest {

// The Info.plist host values of the test bundle, by key ("AdServerHost", ...).
const platform::Value::Dictionary& hostValues();
const std::string& dataRoot();

// Pumps the main run loop until the condition holds (bounded in real time).
bool waitUntil(const std::function<bool()>& condition, double seconds = 10);

}  // namespace adstest
