#pragma once
// The ranges of the settings that are intervals, time-outs or lifetimes. A server may override
// any setting; these are the ones a timer or a deadline is built from, so a live value (and a
// stored one from an earlier run) is held to its range before the store takes it
// (GADServerInterval.h). Each range holds the built-in default with room to tune either way.

#include <optional>
#include <string_view>

#include "ads/core/dispatch/GADServerInterval.h"
#include "platform/foundation/Value.h"

// The range of the key, in the key's own unit; none for a setting that is no interval.
const GADIntervalRange* GADSettingsIntervalRange(std::string_view key);

// The value the store keeps for a server's value of the key: the value itself for a key without
// a range, the bounded value otherwise, none when it must be dropped (no finite number).
std::optional<platform::Value> GADSettingsBoundedValue(std::string_view key, const platform::Value& value);
