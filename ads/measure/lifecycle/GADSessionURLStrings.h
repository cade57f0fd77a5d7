#pragma once
// Filling the session macros of tracking URL strings: "gw_sessid" (the process session number),
// "gw_seqnum" (a new request sequence number for each string) and "gw_adnetrefresh" ("1" for a
// refreshed mediated banner, else "0").

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

// Nothing for nothing; members that are not text are skipped.
std::optional<std::vector<std::string>> GADURLStringsWithSessionParametersAndRefresh(
    const std::optional<platform::Value::Array>& strings, bool refresh);
std::optional<std::vector<std::string>> GADURLStringsWithSessionParameters(
    const std::optional<platform::Value::Array>& strings);
