#pragma once
// The server's rules for building ad requests on the device. Two settings hold JSON rule lists
// evaluated against a request's signal dictionary: preprocessing rules ("client_pre") compute
// extra entries, sent as "p_signals"; pattern-matching rules ("client_pat") decide which actions
// the client-side request builder applies. Keys are one or two letters; a key of the wrong JSON
// type counts as absent.
//
// Rule:     {"p": pattern (absent: always true), "ap": rules if true, "ep": rules if false,
//            other keys: actions for the builder}
// Pattern:  the first present of "a" (all, non-empty array), "o" (any, non-empty array),
//           "n" (not), "m" (match); with none it is false.
// Match:    {"p": key path (non-empty array of strings), then an element test "a" (a match for
//           the elements of an array value) or a value test: "s" regular expression, "b" boolean,
//           "n" number with "m" (bit mask), "e" (or equal), "g" (greater), "l" (less)}; without a
//           test it is true when the path has a value.
//
// Thread-safety: the rule cache swaps and reads its arrays under its own lock; the evaluation
// functions are pure and run on the caller's thread. A pattern or rule nesting more than
// kGADPatternMatchingMaximumDepth levels is false as a whole (in a pass, that rule ends as on an
// exception), so server input cannot exhaust the stack.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/Value.h"

inline constexpr size_t kGADPatternMatchingMaximumDepth = 64;

class GADPatternMatchingFlagCache {
public:
    static const std::shared_ptr<GADPatternMatchingFlagCache>& sharedInstance();

    // Re-reads both lists from the settings (after each delivery of live settings).
    void updatePatternMatchingRules();
    // An empty cached list is re-read from the settings first, so later rules are picked up.
    platform::Value::Array patternMatchingRules();
    platform::Value::Array preprocessingRules();

private:
    GADPatternMatchingFlagCache() = default;
    std::mutex lock_;
    platform::Value::Array patternMatchingRules_;
    platform::Value::Array preprocessingRules_;
};

// Whether the pattern holds for the input.
bool GADPatternMatchingEvaluatePattern(const platform::Value::Dictionary& pattern,
                                       const platform::Value::Dictionary& input);

// The output of the preprocessing rules (the cache's, or the given ones) for the signals.
platform::Value::Dictionary GADApplyPreprocessingRules(const platform::Value::Dictionary& signals);
platform::Value::Dictionary GADApplyPreprocessingRules(const platform::Value::Array& rules,
                                                       const platform::Value::Dictionary& signals);

// What a pattern-matching pass acts on: the builder's handler of one holding rule's actions, and
// whether the builder has an error set (which ends the pass after the current top-level rule).
struct GADPatternMatchingTarget {
    std::function<void(const platform::Value::Dictionary& rule)> applyActions;
    std::function<bool()> hasError;
};

void GADApplyPatternMatchingRules(const GADPatternMatchingTarget& target, const platform::Value::Dictionary& signals);
void GADApplyPatternMatchingRules(const platform::Value::Array& rules, const GADPatternMatchingTarget& target,
                                  const platform::Value::Dictionary& signals);

// The value's boolean or double as a number, when it has one (numbers and texts do).
std::optional<platform::Value> GADNumberWithBoolValue(const platform::Value& value);
std::optional<platform::Value> GADNumberWithDoubleValue(const platform::Value& value);
