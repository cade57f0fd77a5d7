/*
 * Holds numbers to a range: the double version does the check, clamp and logging, and the value
 * version picks out the readable kinds and passes them to it.
 */
#include "ads/core/dispatch/GADServerInterval.h"

#include <cmath>
#include <string>

#include "ads/core/logging/GADLogger.h"

std::optional<double> GADBoundedServerInterval(std::string_view name, double value, const GADIntervalRange& range) {
    // This comes first because comparisons with NaN are false, so the clamp below would let it
    // through.
    if (!std::isfinite(value)) {
        GADLogger::sharedInstance().logFeature("0", "error", "<Zivire> Ignoring server value of %@: %f is not a finite number.",
                                               std::string(name), value);
        return std::nullopt;
    }
    // With a floor of 5, a value of -1 stays -1 under Keep and becomes 5 under Raise.
    if (value <= 0 && range.nonPositive == GADIntervalRange::NonPositive::Keep) return value;
    const double bounded = value < range.floor ? range.floor : value > range.ceiling ? range.ceiling : value;
    if (bounded != value) {
        GADLogger::sharedInstance().logFeature("0", "default", "<Zivire> Server value of %@ clamped from %f to %f.",
                                               std::string(name), value, bounded);
    }
    return bounded;
}

std::optional<platform::Value> GADBoundedServerIntervalValue(std::string_view name, const platform::Value& value,
                                                             const GADIntervalRange& range, GADIntervalText text) {
    const bool number = value.isNumber() && !value.isBool();
    const bool readText = value.isString() && text == GADIntervalText::Read;
    if (!number && !readText) return value;
    const double reading = value.doubleValue();
    std::optional<double> bounded = GADBoundedServerInterval(name, reading, range);
    if (!bounded) return std::nullopt;
    // Returning the original keeps its kind, so an in-range text is not turned into a double.
    if (*bounded == reading) return value;
    return platform::Value(*bounded);
}
