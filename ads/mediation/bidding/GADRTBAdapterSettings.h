#pragma once
// Which adapters take part in a request's bidding, and how: class name →
// {"collect_secure_signals": bool, "enable_rendering": bool}. From the configuration's
// "adapter_settings" permissions for the ad unit's platform when there are any, else from the
// global "signal_adapters"; the registry's adapters of the ad unit and formats are added to
// either.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

void GADInsertAdapterSettingsIntoDictionary(platform::Value::Dictionary& settings,
                                            const std::optional<std::string>& adUnitID,
                                            const std::vector<std::string>& adTypes);
void GADInsertSignalAdapterBundlesIntoDictionary(platform::Value::Dictionary& settings,
                                                 const std::optional<std::string>& adUnitID,
                                                 const std::vector<std::string>& adTypes);
// "VOROV", "AD_MANAGER" or "UNKNOWN", by the ad unit patterns of the settings.
std::string GADAdUnitPlatform(const std::optional<std::string>& adUnitID);
