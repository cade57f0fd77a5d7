/*
 * Evaluates server-given JSON rule trees against a dictionary of signals. Each top-level rule
 * first has its pattern evaluated; pattern nodes recurse into one another until they reach a
 * match, which looks up a value by key path and tests it. A preprocessing pass then collects
 * computed values into a new dictionary, while a pattern-matching pass hands the rule to the
 * target's callback and descends into nested rules. Recursive steps carry a depth count, and
 * exceeding the maximum unwinds by exception to the entry point. Both passes read the given
 * signals only, so no rule sees what another rule produced.
 */
#include "ads/core/rules/GADPatternMatchingRules.h"

#include <exception>

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADPatternMatchingValues.h"
#include "platform/util/RegularExpression.h"

using platform::Value;

namespace {

// Ends the evaluation of a pattern nested too deeply; the whole pattern is then false.
struct PatternTooDeep : std::exception {
    const char* what() const noexcept override { return "Pattern nested too deeply."; }
};

// The limit itself is still allowed: counting from 0, depth 64 passes and depth 65 throws.
// Stepping from a pattern into its match, or from a match into an array element, uses up a level
// too.
void checkDepth(size_t depth) {
    if (depth > kGADPatternMatchingMaximumDepth) throw PatternTooDeep();
}

const Value* entry(const Value::Dictionary& in, std::string_view key) {
    auto it = in.find(key);
    return it == in.end() ? nullptr : &it->second;
}

const Value::Dictionary* dictionaryEntry(const Value::Dictionary& in, std::string_view key) {
    const Value* value = entry(in, key);
    return value ? value->asDictionary() : nullptr;
}

// An empty array counts as absent, so {"a": [], "m": ...} goes on to its "m" instead of being true
// for having nothing to check.
const Value::Array* nonEmptyArrayEntry(const Value::Dictionary& in, std::string_view key) {
    const Value* value = entry(in, key);
    const Value::Array* array = value ? value->asArray() : nullptr;
    return array && !array->empty() ? array : nullptr;
}

const Value* numberEntry(const Value::Dictionary& in, std::string_view key) {
    const Value* value = entry(in, key);
    return value && value->isNumber() ? value : nullptr;
}

// A flag must be stored as a number; a text under the key leaves it unset.
bool flag(const Value::Dictionary& in, std::string_view key) {
    const Value* value = numberEntry(in, key);
    return value && value->boolValue();
}

// One key that is not a string voids the whole path, so a lookup never runs with part of a path.
// Callers treat the result as "no path".
std::optional<std::vector<std::string>> keyPath(const Value::Dictionary& match) {
    const Value::Array* path = nonEmptyArrayEntry(match, "p");
    if (!path) return std::nullopt;
    std::vector<std::string> keys;
    for (const Value& key : *path) {
        if (!key.isString()) return std::nullopt;
        keys.push_back(*key.asString());
    }
    return keys;
}

bool hasBoolAndDoubleValue(const Value& value) { return value.isNumber() || value.isString(); }

// A missing or empty text fails before the expression is tried, even for an expression that would
// match empty text. A pattern that cannot be made into an expression gives false as well.
bool matchesExpression(const std::string& pattern, const std::optional<Value>& value) {
    const auto text = GADPatternMatchingValueString(value, "", "", "");
    if (!text || text->empty()) return false;
    auto expression = platform::RegularExpression::make(pattern);
    return expression && expression->firstMatch(*text).has_value();
}

// The flags are tried in the order "m", "g", "l", and the first one set decides. With n = 3, a
// value of 6 passes "m" because 6 & 3 is 2. With n = 5, a value of 5 fails "g" alone but passes
// "g" with "e". With neither "g" nor "l" the test is equality, whatever "e" says.
bool numberTest(const Value::Dictionary& match, const Value& nValue, const std::optional<Value>& value) {
    if (!value || !hasBoolAndDoubleValue(*value)) return false;
    const double x = value->doubleValue();
    const double n = nValue.doubleValue();
    // Whole numbers saturate: a server's or a signal's number beyond their range takes its nearest end.
    if (flag(match, "m")) return (Value(x).integerValue() & Value(n).integerValue()) > 0;
    const bool orEqual = flag(match, "e");
    if (flag(match, "g")) return orEqual ? x >= n : x > n;
    if (!flag(match, "l")) return x == n;
    return orEqual ? x <= n : x < n;
}

// The verdict of the match's value test, or none when it has none.
std::optional<bool> valueTest(const Value::Dictionary& match, const std::optional<Value>& value) {
    // The first usable test wins, in the order "s", "b", "n"; others in the same match are
    // ignored. Once a test is chosen, a missing value gives false, not "no verdict", so the caller
    // does not fall back to the presence check.
    if (const Value* s = entry(match, "s"); s && s->isString()) return matchesExpression(*s->asString(), value);
    if (const Value* b = numberEntry(match, "b")) {
        if (!value || !hasBoolAndDoubleValue(*value)) return false;
        return value->boolValue() == b->boolValue();
    }
    if (const Value* n = numberEntry(match, "n")) return numberTest(match, *n, value);
    return std::nullopt;
}

// Declared ahead because elementPasses and evaluateMatch call each other.
bool evaluateMatch(const Value::Dictionary& match, const Value::Dictionary& input, size_t depth);

// With a key path, the element must be an object and becomes the input of a nested match. Without
// one, the element itself is tested: {"n": 3} on [1, 3] fails for 1 and passes for 3. An element
// match with neither path nor test passes nothing.
bool elementPasses(const Value::Dictionary& elementMatch, const Value& element, size_t depth) {
    if (keyPath(elementMatch)) {
        const Value::Dictionary* object = element.asDictionary();
        return object && evaluateMatch(elementMatch, *object, depth + 1);
    }
    return valueTest(elementMatch, element).value_or(false);
}

bool evaluateMatch(const Value::Dictionary& match, const Value::Dictionary& input, size_t depth) {
    checkDepth(depth);
    const auto path = keyPath(match);
    if (!path) {
        GADLogErrorEvent(nullptr, "Pattern matching match action had no path.");
        return false;
    }
    const std::optional<Value> value = GADPatternMatchingEvaluate(*path, input);
    // An element test takes precedence over value tests in the same match. One passing element is
    // enough; a missing value, a value that is not an array and an empty array all fail.
    if (const Value::Dictionary* elementMatch = dictionaryEntry(match, "a")) {
        const Value::Array* elements = value ? value->asArray() : nullptr;
        if (!elements || elements->empty()) return false;
        for (const Value& element : *elements) {
            if (elementPasses(*elementMatch, element, depth)) return true;
        }
        return false;
    }
    if (auto verdict = valueTest(match, value)) return *verdict;
    return value.has_value();
}

// The key letters depend on the level: here "a" means all and "n" means not, while inside a match
// they are the element test and the number test.
bool evaluatePattern(const Value::Dictionary& pattern, const Value::Dictionary& input, size_t depth) {
    checkDepth(depth);
    if (const Value::Array* all = nonEmptyArrayEntry(pattern, "a")) {
        for (const Value& element : *all) {
            const Value::Dictionary* inner = element.asDictionary();
            // Elements that are not objects are skipped and cannot make the list fail. In the "o"
            // list below they are skipped too, but there they cannot make it hold.
            if (inner && !evaluatePattern(*inner, input, depth + 1)) return false;
        }
        return true;
    }
    if (const Value::Array* any = nonEmptyArrayEntry(pattern, "o")) {
        for (const Value& element : *any) {
            const Value::Dictionary* inner = element.asDictionary();
            if (inner && evaluatePattern(*inner, input, depth + 1)) return true;
        }
        return false;
    }
    // Excess depth is an exception and not a false result for the sake of this negation: a false
    // from below would be turned into true here.
    if (const Value::Dictionary* negated = dictionaryEntry(pattern, "n")) return !evaluatePattern(*negated, input, depth + 1);
    if (const Value::Dictionary* match = dictionaryEntry(pattern, "m")) return evaluateMatch(*match, input, depth + 1);
    GADLogErrorEvent(nullptr, "Received a pattern with no valid operators.");
    return false;
}

// The pattern's depth starts at 0 again, so how deeply the rule itself is nested takes nothing
// from its pattern's allowance.
bool conditionHolds(const Value::Dictionary& rule, const Value::Dictionary& input) {
    const Value::Dictionary* pattern = dictionaryEntry(rule, "p");
    return !pattern || evaluatePattern(*pattern, input, 0);
}

// A rule's own actions run before its nested rules, which follow depth first in list order. When a
// nested rule throws, actions applied up to then stay applied.
void applyRule(const Value::Dictionary& rule, const GADPatternMatchingTarget& target, const Value::Dictionary& signals,
               size_t depth) {
    checkDepth(depth);
    const bool holds = conditionHolds(rule, signals);
    if (holds && target.applyActions) target.applyActions(rule);
    const Value* next = entry(rule, holds ? "ap" : "ep");
    if (!next || !next->asArray()) return;
    for (const Value& inner : *next->asArray()) {
        if (const Value::Dictionary* innerRule = inner.asDictionary()) applyRule(*innerRule, target, signals, depth + 1);
    }
}

// The value a preprocessing spec gives, or none.
std::optional<Value> specValue(const Value::Dictionary& spec) {
    // The first key present decides, even when its value is unusable: an empty or non-text "s"
    // gives nothing although "b" may follow. A non-number under "i" or "d" gives zero and so still
    // yields an entry; {"i": "7"} gives 0, not 7.
    if (const Value* s = entry(spec, "s")) {
        if (s->isString() && !s->asString()->empty()) return *s;
        return std::nullopt;
    }
    if (const Value* b = entry(spec, "b")) return Value(b->boolValue());
    if (const Value* i = entry(spec, "i")) return Value(static_cast<long long>(i->isNumber() ? i->integerValue() : 0));
    if (const Value* d = entry(spec, "d")) return Value(d->isNumber() ? d->doubleValue() : 0.0);
    return std::nullopt;
}

}  // namespace

const std::shared_ptr<GADPatternMatchingFlagCache>& GADPatternMatchingFlagCache::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADPatternMatchingFlagCache>(new GADPatternMatchingFlagCache());
    return *instance;
}

void GADPatternMatchingFlagCache::updatePatternMatchingRules() {
    std::lock_guard<std::mutex> lock(lock_);
    patternMatchingRules_ = GADSettings::sharedInstance()->arrayForKey("client_pat");
    preprocessingRules_ = GADSettings::sharedInstance()->arrayForKey("client_pre");
}

// Returns a copy, so a pass can walk its rules without the lock while an update replaces the
// cached list.
Value::Array GADPatternMatchingFlagCache::patternMatchingRules() {
    std::lock_guard<std::mutex> lock(lock_);
    // While the setting itself is empty, this reads it again on each call.
    if (patternMatchingRules_.empty()) patternMatchingRules_ = GADSettings::sharedInstance()->arrayForKey("client_pat");
    return patternMatchingRules_;
}

Value::Array GADPatternMatchingFlagCache::preprocessingRules() {
    std::lock_guard<std::mutex> lock(lock_);
    if (preprocessingRules_.empty()) preprocessingRules_ = GADSettings::sharedInstance()->arrayForKey("client_pre");
    return preprocessingRules_;
}

// Only excess depth is turned into false here; other exceptions reach the caller.
bool GADPatternMatchingEvaluatePattern(const Value::Dictionary& pattern, const Value::Dictionary& input) {
    try {
        return evaluatePattern(pattern, input, 0);
    } catch (const PatternTooDeep&) {
        return false;
    }
}

Value::Dictionary GADApplyPreprocessingRules(const Value::Dictionary& signals) {
    return GADApplyPreprocessingRules(GADPatternMatchingFlagCache::sharedInstance()->preprocessingRules(), signals);
}

Value::Dictionary GADApplyPreprocessingRules(const Value::Array& rules, const Value::Dictionary& signals) {
    Value::Dictionary output;
    for (const Value& element : rules) {
        const Value::Dictionary* rule = element.asDictionary();
        if (!rule) continue;
        // The handler sits inside the loop so that a failing rule costs only its own remaining
        // entries. What it and earlier rules have already put into the output stays.
        try {
            if (!conditionHolds(*rule, signals)) continue;
            const Value::Dictionary* specs = dictionaryEntry(*rule, "s");
            if (!specs) continue;
            for (const auto& [key, spec] : *specs) {
                const Value::Dictionary* specObject = spec.asDictionary();
                if (!specObject) continue;
                // When several rules give the same key, the last one wins. A spec without a usable
                // value leaves an earlier rule's entry in place.
                if (auto value = specValue(*specObject)) output[key] = std::move(*value);
            }
        } catch (const std::exception& exception) {
            GADLogErrorEventWithFormat(nullptr, "Preprocessing rule exception Error: %@", std::string(exception.what()));
        }
    }
    return output;
}

void GADApplyPatternMatchingRules(const GADPatternMatchingTarget& target, const Value::Dictionary& signals) {
    GADApplyPatternMatchingRules(GADPatternMatchingFlagCache::sharedInstance()->patternMatchingRules(), target, signals);
}

void GADApplyPatternMatchingRules(const Value::Array& rules, const GADPatternMatchingTarget& target,
                                  const Value::Dictionary& signals) {
    for (const Value& element : rules) {
        const Value::Dictionary* rule = element.asDictionary();
        if (!rule) continue;
        try {
            applyRule(*rule, target, signals, 0);
        } catch (const std::exception& exception) {
            GADLogErrorEventWithFormat(nullptr, "Pattern matching exception Error: %@", std::string(exception.what()));
        }
        // Checked after a rule that threw as well, since its actions may have set the error before
        // the exception.
        if (target.hasError && target.hasError()) return;
    }
}

std::optional<Value> GADNumberWithBoolValue(const Value& value) {
    if (!hasBoolAndDoubleValue(value)) return std::nullopt;
    return Value(value.boolValue());
}

std::optional<Value> GADNumberWithDoubleValue(const Value& value) {
    if (!hasBoolAndDoubleValue(value)) return std::nullopt;
    return Value(value.doubleValue());
}
