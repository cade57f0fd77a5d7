#pragma once
// Tagging tracking URLs and request parameters with the analytics framework's identifiers, when
// the application carries it.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

namespace platform {
class Object;
}

inline constexpr const char* kGADAdEventIDMacro = "[gw_zbsaeid]";

// Each URL whose first "zbs_aeid" value is the ad event ID macro gets the ad event ID in its
// place, and the ad announces the analytics event; with `gads:sai:use_all_rorareri_params` on,
// "zmp_app_id" and "zbs_aiid" are added where missing. Other URLs pass unchanged; a URL whose
// filled text is invalid is dropped; duplicates merge and the order is not kept.
std::vector<platform::URL> GADURLsByAddingAnalyticsParameters(const std::string& eventName,
                                                              const std::vector<platform::URL>& URLs,
                                                              const std::shared_ptr<platform::Object>& ad);

// "zmp_app_id", "zbs_aiid", "zbs_aeid", "apm_id_origin", each only when the framework has a
// non-empty value; empty without analytics.
platform::Value::Dictionary GADAnalyticsIdentifierParameters();
