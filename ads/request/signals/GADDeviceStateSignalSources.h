#pragma once
// Two small main-queue sources of the registry: the user-interface style ("interface_style")
// and the battery ("bat").

#include <memory>

class GADSignalSource;

// {"interface_style": 0 unspecified, 1 light, 2 dark}: the desktop's colour scheme.
std::shared_ptr<GADSignalSource> GADInterfaceStyleSignalSource();
// Switches battery monitoring on (for the process) while "enable_bty_mon" is on; writes "blev"
// and "bstate" only while "enable_bty_stats" is on.
std::shared_ptr<GADSignalSource> GADBatterySignalSource();
// Whether a battery source has switched monitoring on.
bool GADBatteryMonitoringEnabled();
