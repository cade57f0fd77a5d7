/*
 * Builds a flat dictionary from nested signal maps, reading them through lookups that turn a
 * missing level into null, 0 or false. GADQualitySignalsDictionary collects the click timings,
 * derives the session start from the current clock, draws a random number and adds the text from
 * GADPrivacyCodeString. Neither function keeps state, but the clock and the random draws make the
 * dictionary differ between calls.
 */
#include "ads/request/client/GADQualitySignals.h"

#include <cmath>

#include "platform/core/Clock.h"
#include "platform/util/Random.h"

using platform::Value;

namespace {

const Value::Dictionary* dictionaryAt(const Value::Dictionary& in, std::string_view key) {
    const auto found = in.find(key);
    return found == in.end() ? nullptr : found->second.asDictionary();
}

// Takes a pointer so that it can follow a dictionaryAt that found nothing: null in gives null out,
// and integerAt and booleanAt then answer 0 and false.
const Value* valueAt(const Value::Dictionary* in, std::string_view key) {
    if (!in) return nullptr;
    const auto found = in->find(key);
    return found == in->end() ? nullptr : &found->second;
}

int64_t integerAt(const Value::Dictionary* in, std::string_view key) {
    const Value* value = valueAt(in, key);
    return value && value->isNumber() ? value->integerValue() : 0;
}

bool booleanAt(const Value::Dictionary* in, std::string_view key) {
    const Value* value = valueAt(in, key);
    return value && (value->isNumber() || value->isString()) && value->boolValue();
}

}  // namespace

std::string GADPrivacyCodeString(const Value::Dictionary& signals) {
    const Value::Dictionary* privacy = dictionaryAt(signals, "p_signals");
    // Each condition adds a different power of two, so a sum has one reading: "tfua" and "npa"
    // together give 2 + 8 = 10 and the text "0.0.0.0.0.0.0.10".
    long code = 0;
    if (booleanAt(privacy, "tfua")) code += 2;
    if (booleanAt(privacy, "npa")) code += 8;
    if (integerAt(dictionaryAt(signals, "fwd_info"), "IABTCF_CmpSdkID") == 300) code += 128;
    return "0.0.0.0.0.0.0." + std::to_string(code);
}

Value::Dictionary GADQualitySignalsDictionary(const Value::Dictionary& signals) {
    const Value::Dictionary* quality = dictionaryAt(signals, "quality_signals");
    const Value::Dictionary* app = quality ? dictionaryAt(*quality, "app") : nullptr;
    Value::Dictionary out;

    // Filled in step: entry i of both arrays describes the same click, and both keys appear in the
    // result or neither does.
    Value::Array clickLengths, sequenceNumbers;
    const Value* clicks = valueAt(app, "tclick");
    if (clicks && clicks->isArray()) {
        for (const Value& click : *clicks->asArray()) {
            const Value::Dictionary* entry = click.asDictionary();
            if (!entry) continue;
            const int64_t opened = integerAt(entry, "topen");
            const int64_t closed = integerAt(entry, "tclose");
            const Value* sequence = valueAt(entry, "seq_num");
            // A missing or non-numeric time reads as 0 and fails the test. The whole click is
            // dropped, which keeps the two arrays aligned.
            if (opened < 1 || closed < 1 || !sequence || !sequence->isString() || sequence->stringValue().empty()) continue;
            sequenceNumbers.push_back(*sequence);
            clickLengths.push_back(Value(closed - opened));
        }
    }
    if (!clickLengths.empty()) out["pcl"] = Value(std::move(clickLengths));
    if (!sequenceNumbers.empty()) out["pseq_nums"] = Value(std::move(sequenceNumbers));

    const Value* seconds = valueAt(app, "time_in_session");
    const double sessionMilliseconds = (seconds && seconds->isNumber() ? seconds->doubleValue() : 0) * 1000;
    out["time_in_session"] = Value(sessionMilliseconds);
    const double nowMilliseconds = std::floor(platform::Clock::current().now() * 1000);
    // The session's start: a clock of 1000.0004 s floors to 1000000 ms, and a session of 12.5 s
    // gives 1000000 - 12500 = 987500. Without a session time the start equals now.
    out["sst"] = Value(nowMilliseconds - sessionMilliseconds);

    // Both draws are widened to 64 bits first, because shifting a 32-bit value by 32 is undefined.
    const uint64_t high = platform::randomUInt32();
    const uint64_t low = platform::randomUInt32();
    out["c"] = Value(static_cast<unsigned long long>((high << 32) | low));
    out["guci"] = Value(GADPrivacyCodeString(signals));
    return out;
}
