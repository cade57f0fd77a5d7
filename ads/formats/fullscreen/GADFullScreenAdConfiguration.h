#pragma once
// What an ad's configuration (from the ad server) sets on its full-screen controller. Every value
// is read defensively: numbers may come as numbers or text, and a missing or unusable value
// leaves the controller's default (orientation: all four, also for an unknown text); numbers out of
// their range (a negative animation style, an unknown transition style) leave the default too.
// Main thread only.

#include <memory>

#include "platform/foundation/Value.h"

class GADFullScreenAdViewController;

void GADApplyFullScreenAdConfiguration(GADFullScreenAdViewController& controller,
                                       const platform::Value::Dictionary& configuration);
