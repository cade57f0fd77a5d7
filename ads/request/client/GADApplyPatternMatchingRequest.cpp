/*
 * Applies one server rule to a request, using the collected signals as input. Fixed parameters go
 * in first, then those computed from signals, then key markings, error, base URL and cookie
 * choice. Entries of the wrong type are mostly treated as missing, so a partly malformed rule
 * still applies its other parts. Several rules may be applied to one request, and what they add
 * accumulates there.
 */
#include "ads/request/client/GADApplyPatternMatchingRequest.h"

#include <cmath>

#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/util/GADPatternMatchingValues.h"
#include "ads/core/util/GADSaturatingInteger.h"

using platform::Value;

namespace {

// Values of a spec's "t". Zero or a missing "t" is reported; any other unlisted code adds nothing,
// without an event.
constexpr int64_t kTypeText = 1;
constexpr int64_t kTypeBoolean = 2;
constexpr int64_t kTypeNumber = 3;

const Value* entry(const Value::Dictionary& in, std::string_view key, Value::Type type) {
    const auto found = in.find(key);
    if (found == in.end()) return nullptr;
    const Value& value = found->second;
    // Int stands for any number here, fractions included. Booleans also count as numbers, so they
    // are ruled out explicitly to keep `true` from being read as 1.
    if (type == Value::Type::Int) return value.isNumber() && !value.isBool() ? &value : nullptr;
    return value.type() == type ? &value : nullptr;
}

std::string textOf(const Value::Dictionary& in, std::string_view key) {
    const Value* value = entry(in, key, Value::Type::String);
    return value ? value->stringValue() : std::string();
}

int64_t integerOf(const Value::Dictionary& in, std::string_view key, int64_t fallback) {
    const Value* value = entry(in, key, Value::Type::Int);
    return value ? value->integerValue() : fallback;
}

// Looser than `entry`: a boolean, a number or a text may switch the flag on.
bool isTrue(const Value::Dictionary& in, std::string_view key) {
    const auto found = in.find(key);
    return found != in.end() && (found->second.isNumber() || found->second.isString()) && found->second.boolValue();
}

void forEachString(const Value::Dictionary& rule, std::string_view key, const std::function<void(const std::string&)>& block) {
    const Value* array = entry(rule, key, Value::Type::Array);
    if (!array) return;
    for (const Value& item : *array->asArray()) {
        if (item.isString()) block(item.stringValue());
    }
}

// Faults in the spec itself, such as no path, type or key, are logged, while a signal that is
// absent or unsuitable leaves the parameter out quietly.
void applySignalSpec(GADAdRequest& request, const Value::Dictionary& signals, const Value::Dictionary& spec) {
    const Value* pathValue = entry(spec, "p", Value::Type::Array);
    if (!pathValue || pathValue->asArray()->empty()) {
        GADLogErrorEvent(nullptr, "Pattern matching signals path was empty.");
        return;
    }
    std::vector<std::string> path;
    // A component that is no text becomes an empty string, which keeps the later ones at their
    // positions.
    for (const Value& component : *pathValue->asArray()) path.push_back(component.isString() ? component.stringValue() : "");
    const int64_t type = integerOf(spec, "t", 0);
    if (type == 0) {
        GADLogErrorEvent(nullptr, "Pattern matching signals type was empty.");
        return;
    }
    std::string key = textOf(spec, "u");
    // Without "u" the last path component names the parameter: the path "device", "lang" gives
    // "lang".
    if (key.empty() && pathValue->asArray()->back().isString()) key = pathValue->asArray()->back().stringValue();
    if (key.empty()) {
        GADLogErrorEvent(nullptr, "Pattern matching signals URL key was empty.");
        return;
    }
    const std::optional<Value> value = GADPatternMatchingEvaluate(path, signals);

    if (type == kTypeNumber) {
        if (!value || !(value->isNumber() || value->isString())) return;
        const double factor = entry(spec, "mf", Value::Type::Int) ? entry(spec, "mf", Value::Type::Int)->doubleValue() : 0;
        // A multiplier of zero counts as not given, so it cannot wipe out the value.
        double number = value->doubleValue() * (factor == 0 ? 1 : factor);
        if (const int64_t digits = integerOf(spec, "r", -1); digits >= 0) {
            const auto scale = static_cast<double>(GADSaturatingInteger(std::pow(10.0, static_cast<double>(digits))));
            // Rounds halves upward: 2.25 with one digit becomes floor(22.5 + 0.5) / 10 = 2.3, and
            // -2.25 becomes -2.2.
            number = std::floor(number * scale + 0.5) / scale;
        }
        if (const int64_t bucket = integerOf(spec, "b", -1); bucket >= 1) {
            // Runs after rounding and lowers the number to a multiple of the bucket: with 10, 37
            // becomes 30 and -5 becomes -10.
            number = std::floor(number / static_cast<double>(bucket)) * static_cast<double>(bucket);
        }
        request.addURLKey(key, Value(number).stringValue());
    } else if (type == kTypeBoolean) {
        if (!value || !(value->isNumber() || value->isString())) return;
        const bool flag = value->boolValue();
        // "ef" suppresses a false value and "et" a true one, so with both set the parameter is
        // never sent.
        if ((!flag && isTrue(spec, "ef")) || (flag && isTrue(spec, "et"))) return;
        request.addURLKey(key, flag);
    } else if (type == kTypeText) {
        // Negative counts are raised to zero before the cast, since -1 as a size_t would be a huge
        // number.
        const auto text = GADPatternMatchingValueString(value, textOf(spec, "as"), textOf(spec, "ks"), textOf(spec, "is"),
                                                        textOf(spec, "c"), static_cast<size_t>(std::max<int64_t>(0, integerOf(spec, "el", 0))),
                                                        static_cast<size_t>(std::max<int64_t>(0, integerOf(spec, "a", 0))));
        const int64_t limit = integerOf(spec, "l", 0);
        // Text over the limit is dropped whole, not cut: with a limit of 5, "abcdef" is left out.
        // Length is in UTF-16 units, so an emoji outside the basic plane counts as two. Zero means
        // no limit.
        if (text && limit != 0 && static_cast<int64_t>(Value(*text).utf16Length()) > limit) return;
        request.addURLKey(key, text);
    }
}

}  // namespace

void GADApplyPatternMatchingRequest(GADAdRequest& request, const Value::Dictionary& signals, const Value::Dictionary& rule) {
    if (const Value* includes = entry(rule, "i", Value::Type::Dictionary)) {
        for (const auto& [key, value] : *includes->asDictionary()) {
            if (value.isString()) {
                request.addURLKey(key, value.stringValue());
            } else {
                GADLogErrorEventWithFormat(nullptr, "Pattern matching fixed includes had invalid value for key: %@", key);
            }
        }
    }
    // Running after the fixed includes lets a signal replace a fixed value of the same key, or
    // join it when the key collects several values.
    if (const Value* specs = entry(rule, "s", Value::Type::Array)) {
        for (const Value& spec : *specs->asArray()) {
            if (const auto* map = spec.asDictionary()) applySignalSpec(request, signals, *map);
        }
    }
    forEachString(rule, "c", [](const std::string& line) { GADLogger::sharedInstance().logFeature("", "", "<Zivire> %@", line); });
    forEachString(rule, "b", [&](const std::string& key) { request.addBlobURLParameter(key); });
    // One allowed key is enough to shut out all keys not listed, including those added by other
    // rules.
    forEachString(rule, "ak", [&](const std::string& key) { request.addAllowedURLParameter(key); });
    // An error does not stop the rule; the steps below still run. A code without a message is
    // ignored, and a later rule's error replaces this one.
    if (const std::string message = textOf(rule, "e"); !message.empty())
        request.setError(GADErrorWithCode(integerOf(rule, "ec", 0), message));
    // Unlike the error, the first base URL stays when several rules supply one.
    if (const std::string base = textOf(rule, "u"); !base.empty()) request.setBaseURLString(base);
    // Cookies can be switched on here but not off, so one rule with a true "a" decides for the
    // request. A number is not accepted in place of the boolean.
    if (const Value* cookies = entry(rule, "a", Value::Type::Bool); cookies && cookies->boolValue()) request.setAllowCookies(true);
}
