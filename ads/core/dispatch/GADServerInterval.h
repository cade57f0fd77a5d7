#pragma once
// Intervals and time-outs that come from the ad servers (an ad answer, the remote configuration,
// live settings) are held to a range before anything waits on them: a server that says 0.001 s
// must not make the SDK ask for an ad a thousand times a second, and one that says 1e300 must
// not overflow a deadline.

#include <optional>
#include <string_view>

#include "platform/foundation/Value.h"

struct GADIntervalRange {
    // Both in the unit of the value they bound.
    double floor;
    double ceiling;
    // Zero or less keeps its own meaning ("never", "off", "invalid") and is left alone; otherwise
    // it is raised to the floor like any small value.
    enum class NonPositive { Keep, Raise } nonPositive = NonPositive::Keep;
};

// The value held to the range, as the number the readers will see. A value that is no finite
// number gives none (the caller drops it). A change or a refusal writes one console line naming
// `name`.
std::optional<double> GADBoundedServerInterval(std::string_view name, double value, const GADIntervalRange& range);

// The same for a value as it came in: a number (not a boolean) is bounded and keeps its place as
// a double when changed. With `readsText`, a text is read as the settings getters read it and a
// changed one is replaced by the bounded number; otherwise texts, like every other kind, pass as
// they are, since their readers ignore them.
enum class GADIntervalText { Ignored, Read };
std::optional<platform::Value> GADBoundedServerIntervalValue(std::string_view name, const platform::Value& value,
                                                             const GADIntervalRange& range, GADIntervalText text);
