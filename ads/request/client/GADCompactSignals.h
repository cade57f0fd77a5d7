#pragma once
// The short forms of network and screen signals that client-side request building sends in
// place of the full entries; pure functions of a collected signal dictionary.

#include "platform/foundation/Value.h"

// {"net", "gsb"}: a network class ("wi" for Wi-Fi or wired paths) and a radio generation.
platform::Value::Dictionary GADCompactNetworkSignals(const platform::Value::Dictionary& signals);
// {"ss_w" (only when the key window is reduced), "u_so", "u_w", "u_h"}: one oriented size.
platform::Value::Dictionary GADCompactScreenSignals(const platform::Value::Dictionary& signals);
// True when the key window is more than 100 points narrower than the screen.
bool GADIsKeyWindowNarrowerThanScreen(const platform::Value::Dictionary& signals);
