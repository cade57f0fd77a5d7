/*
 * Checks the rule engine that matches JSON patterns against an input dictionary and uses the
 * verdicts to apply rules. The first tests run tables of patterns through the evaluator and
 * compare the verdict, and for operators and match types also the reported error events. The next
 * ones run whole rule lists: one pass hands matching rules to a target's callbacks, the other
 * builds a dictionary of typed values. The cache test works on shared singletons, so it resets the
 * settings and refreshes the cache both before and after its checks. The last test covers the
 * conversions from loose values to booleans and doubles.
 */
#include <gtest/gtest.h>

#include "AdsTestEnvironment.h"
#include "ErrorReports.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/rules/GADPatternMatchingRules.h"
#include "ads/core/settings/GADSettings.h"

namespace {

using platform::Value;

// A parse failure is recorded without ending the test, and the caller goes on with an empty Value.
Value json(const std::string& text) {
    auto parsed = Value::fromJSON(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.ok() ? parsed.value() : Value();
}

// The text must hold a JSON object, because the result of asDictionary() is dereferenced
// unchecked. The dictionary is returned by value, as the parsed Value is a temporary that ends
// with this call.
Value::Dictionary object(const std::string& text) { return *json(text).asDictionary(); }

// The patterns below rely on this shape: there is no key "missing", the id 7 comes second in
// "objs" so a match has to look past the first element, and "mixed" starts with a non-object.
const char* kInput = R"({"s": "banner", "flag": true, "count": 5, "text_number": "6", "arr": ["x", "y"],
                         "nested": {"k": "v"}, "objs": [{"id": 3}, {"id": 7}], "mixed": [1, {"id": 7}]})";

struct PatternCase {
    const char* pattern;
    bool expected;
    const char* report;  // the error event it gives, or null
};

// Compares the full list of events, so a null report demands that nothing was reported, and a
// given one demands exactly that single event.
void expectPatterns(const std::vector<PatternCase>& cases) {
    const Value::Dictionary input = object(kInput);
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Created anew for each case and before the evaluation, so that one pattern's events don't
        // count against the next.
        adstest::ErrorReports events;
        EXPECT_EQ(GADPatternMatchingEvaluatePattern(object(c.pattern), input), c.expected);
        EXPECT_EQ(events.messages(), c.report ? std::vector<std::string>{c.report} : std::vector<std::string>{});
    }
}

// An operator with an empty list or a value of the wrong type is passed over, and the next one is
// tried; the error appears only when none is left. Elements that aren't objects are skipped as
// well. The cases with a trailing {} prove the early stop: evaluating it would report an event,
// yet none is expected.
TEST(PatternMatchingRulesTest, Operators) {
    constexpr const char* kNoOperators = "Received a pattern with no valid operators.";
    expectPatterns({
        {R"({})", false, kNoOperators},
        {R"({"a": []})", false, kNoOperators},
        {R"({"a": [], "m": {"p": ["s"]}})", true, nullptr},
        {R"({"a": "x", "o": [{"m": {"p": ["s"]}}]})", true, nullptr},
        {R"({"a": [{"m": {"p": ["s"]}}, {"m": {"p": ["missing"]}}]})", false, nullptr},
        {R"({"a": [1, {"m": {"p": ["s"]}}]})", true, nullptr},
        {R"({"a": [{"m": {"p": ["missing"]}}, {}]})", false, nullptr},  // stops at the first false
        {R"({"o": [{"m": {"p": ["missing"]}}, {"m": {"p": ["s"]}}]})", true, nullptr},
        {R"({"o": [{"m": {"p": ["s"]}}, {}]})", true, nullptr},  // stops at the first true
        {R"({"o": [{"m": {"p": ["missing"]}}]})", false, nullptr},
        {R"({"n": {"m": {"p": ["missing"]}}})", true, nullptr},
        {R"({"n": {"m": {"p": ["s"]}}})", false, nullptr},
        {R"({"m": "s"})", false, kNoOperators},
    });
}

// With just a path, the match tests that the value exists. Text tests are unanchored searches, so
// "ann" is found in "banner" but "^ann" is not, and an unparsable expression is simply false.
// Arrays and dictionaries are searched as text such as "x,y" and "k=v". A path that is absent,
// empty or holds a non-string counts as no path.
TEST(PatternMatchingRulesTest, MatchTypes) {
    constexpr const char* kNoPath = "Pattern matching match action had no path.";
    expectPatterns({
        {R"({"m": {"p": ["s"]}})", true, nullptr},
        {R"({"m": {"p": ["missing"]}})", false, nullptr},
        {R"({"m": {"p": []}})", false, kNoPath},
        {R"({"m": {"s": "banner"}})", false, kNoPath},
        {R"({"m": {"p": ["s", 1]}})", false, kNoPath},
        {R"({"m": {"p": ["nested", "k"], "s": "^v$"}})", true, nullptr},
        {R"({"m": {"p": ["s", "x"]}})", false, nullptr},  // through a non-dictionary
        {R"({"m": {"p": ["s"], "s": "ann"}})", true, nullptr},
        {R"({"m": {"p": ["s"], "s": "^ann"}})", false, nullptr},
        {R"({"m": {"p": ["s"], "s": "("}})", false, nullptr},
        {R"({"m": {"p": ["arr"], "s": "^x,y$"}})", true, nullptr},
        {R"({"m": {"p": ["nested"], "s": "^k=v$"}})", true, nullptr},
        {R"({"m": {"p": ["missing"], "s": ".*"}})", false, nullptr},
        {R"({"m": {"p": ["flag"], "b": true}})", true, nullptr},
        {R"({"m": {"p": ["flag"], "b": false}})", false, nullptr},
        {R"({"m": {"p": ["nested"], "b": false}})", false, nullptr},
        {R"({"m": {"p": ["s"], "b": "yes"}})", true, nullptr},  // "b" of the wrong type: no test
        {R"({"m": {"p": ["arr"], "a": {"s": "^y$"}}})", true, nullptr},
        {R"({"m": {"p": ["arr"], "a": {"s": "^z$"}}})", false, nullptr},
        {R"({"m": {"p": ["arr"], "a": {}}})", false, nullptr},
        {R"({"m": {"p": ["s"], "a": {"s": "b"}}})", false, nullptr},
        {R"({"m": {"p": ["objs"], "a": {"p": ["id"], "n": 7}}})", true, nullptr},
        {R"({"m": {"p": ["objs"], "a": {"p": ["id"], "n": 8}}})", false, nullptr},
        {R"({"m": {"p": ["mixed"], "a": {"p": ["id"], "n": 7}}})", true, nullptr},
        {R"({"m": {"p": ["mixed"], "a": {"p": ["id"], "n": 1}}})", false, nullptr},  // 1 is no object: it fails
        {R"({"m": {"p": ["arr"], "a": {"p": ["id"]}}})", false, nullptr},
    });
}

TEST(PatternMatchingRulesTest, NumericComparisons) {
    // The number in the pattern is n and the input's value is x; the comparison reads x against n,
    // so "g" with n 5 holds for x 6.
    struct Case {
        const char* flags;
        const char* n;
        const char* x;
        bool expected;
    };
    // Without a flag, or with "e" alone, the test is equality. A mask test asks for a shared bit:
    // 4 and 6 share 4, while 4 and 9 (0100 and 1001) share none. It also wins over "g", since 9 >
    // 4 would otherwise make that case true.
    const Case cases[] = {
        {R"("g": true, "e": true)", "5", "5", true},
        {R"("g": true, "e": true)", "5", "4.9", false},
        {R"("g": true)", "5", "5", false},
        {R"("g": true)", "5", "6", true},
        {"", "5", "5", true},
        {"", "5", "5.5", false},
        {R"("l": true)", "5", "4", true},
        {R"("l": true)", "5", "5", false},
        {R"("l": true, "e": true)", "5", "5", true},
        {R"("e": true)", "5", "4", false},
        {R"("m": true)", "4", "6", true},
        {R"("m": true)", "4", "9", false},
        {R"("m": true, "g": true)", "4", "9", false},
        // Numbers beyond the whole-number range take its nearest end in a mask test.
        {R"("m": true)", "1e30", "1e30", true},
        {R"("m": true)", "4", "-1e30", false},
        {R"("m": true)", "-1e300", "3", false},
        {R"("g": true)", "5", R"("6")", true},
        {R"("g": true)", "5", R"({"a": 1})", false},
        {R"("g": "yes")", "5", "6", false},  // "g" of the wrong type: equality
    };
    for (const Case& c : cases) {
        // With no flags a comma would be left dangling and the pattern would not parse.
        const std::string separator = *c.flags ? ", " : "";
        // Both n and x are spliced in as raw JSON, which lets a case supply a quoted string or an
        // object in place of a number.
        const std::string pattern = std::string(R"({"m": {"p": ["x"], "n": )") + c.n + separator + c.flags + "}}";
        SCOPED_TRACE(pattern + " x=" + c.x);
        const Value::Dictionary input = object(std::string(R"({"x": )") + c.x + "}");
        EXPECT_EQ(GADPatternMatchingEvaluatePattern(object(pattern), input), c.expected);
    }
    // A missing value fails even against 0, so absence is not read as zero.
    EXPECT_FALSE(GADPatternMatchingEvaluatePattern(object(R"({"m": {"p": ["x"], "n": 0}})"), {}));
}

// Each count is even, so without a limit every case would be true; a false here can only come from
// the depth check.
TEST(PatternMatchingRulesTest, PatternsNestedTooDeeplyAreFalse) {
    struct Case {
        int negations;
        bool expected;
    };
    // An even number of "not" keeps a true match true, until the nesting is too deep: then the
    // whole pattern is false, not a verdict the outer "not"s would turn around.
    const Case cases[] = {{10, true}, {62, true}, {64, false}, {66, false}, {1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.negations);
        Value pattern = json(R"({"m": {"p": ["s"]}})");
        // Builds from the inside out: two rounds give {"n": {"n": {"m": ...}}}. The moved-from
        // pattern gets a new value at the end of each round, before it is used again.
        for (int i = 0; i < c.negations; ++i) {
            Value::Dictionary outer;
            outer.emplace("n", std::move(pattern));
            pattern = Value(std::move(outer));
        }
        EXPECT_EQ(GADPatternMatchingEvaluatePattern(*pattern.asDictionary(), object(kInput)), c.expected);
    }
}

// A rule without "p" applies unconditionally. When the pattern holds, the rule is applied first
// and then its "ap" list; when it fails, the "ep" list runs instead of the rule. Entries that
// aren't objects are skipped.
TEST(PatternMatchingRulesTest, ThePatternMatchingPass) {
    const Value rules = json(R"([
        {"id": "always"},
        {"p": {"m": {"p": ["missing"]}}, "id": "not-applied", "ep": [{"id": "else"}], "ap": [{"id": "never"}]},
        {"p": {"m": {"p": ["s"]}}, "id": "holds", "ap": [{"id": "nested"}, 5, {"p": {"m": {"p": ["missing"]}}, "id": "no"}],
         "ep": [{"id": "never"}]},
        "not a rule",
        {"id": "sets-error", "e": 1, "ap": [{"id": "still-nested"}]},
        {"id": "after-the-error"}
    ])");
    std::vector<std::string> applied;
    bool error = false;
    // The callbacks capture by reference, so the list and the flag must outlive the target. Once
    // the flag is set, the nested "still-nested" is still applied, but the next top-level rule is
    // not.
    GADPatternMatchingTarget target{[&](const Value::Dictionary& rule) {
                                        applied.push_back(rule.at("id").stringValue());
                                        if (rule.count("e")) error = true;
                                    },
                                    [&] { return error; }};
    GADApplyPatternMatchingRules(*rules.asArray(), target, object(kInput));
    EXPECT_EQ(applied, (std::vector<std::string>{"always", "else", "holds", "nested", "sets-error", "still-nested"}));
}

TEST(PatternMatchingRulesTest, ThePreprocessingPass) {
    const Value rules = json(R"([
        {"s": {"k1": {"s": "text"}, "k2": {"b": 1}, "k3": {"i": 2.7}, "k4": {"d": "x"}, "k5": {"s": ""},
               "k6": {"s": 5, "b": true}, "k7": 3, "k8": {"d": 0.25}, "k9": {"i": "7"}, "k10": {}}},
        {"p": {"m": {"p": ["missing"]}}, "s": {"k1": {"s": "never"}}},
        {"p": {"m": {"p": ["s"]}}, "s": {"k1": {"s": "later"}}},
        {"p": {"m": {"p": ["s"]}}, "s": "not an object"}
    ])");
    // The later matching rule overwrites k1, and the one whose pattern fails adds nothing. Under
    // "i", 2.7 is cut to 2, and text gives 0 even for "7". k6 is dropped because its "s" has the
    // wrong type, with no fallback to "b"; k7 and k10 leave no key either.
    const Value expected = json(R"({"k1": "later", "k2": true, "k3": 2, "k4": 0.0, "k8": 0.25, "k9": 0})");
    EXPECT_EQ(Value(GADApplyPreprocessingRules(*rules.asArray(), object(kInput))), expected);
}

TEST(PatternMatchingRulesTest, TheCacheReadsEmptyListsAgainFromTheSettings) {
    auto cache = GADPatternMatchingFlagCache::sharedInstance();
    auto settings = GADSettings::sharedInstance();
    settings->resetToDefaults();
    // Resetting the settings is not enough, as the cache would keep a non-empty list left by an
    // earlier test.
    cache->updatePatternMatchingRules();
    EXPECT_TRUE(cache->patternMatchingRules().empty());
    EXPECT_TRUE(cache->preprocessingRules().empty());
    EXPECT_TRUE(GADApplyPreprocessingRules(object(kInput)).empty());

    // Delivered later, without an update: picked up because the cached lists are empty.
    settings->addEntriesFromDictionary({{"client_pat", Value(R"([{"id": "a"}])")},
                                        {"client_pre", Value(R"([{"s": {"k": {"s": "v"}}}])")}});
    settings->flush();
    EXPECT_EQ(Value(cache->patternMatchingRules()), json(R"([{"id": "a"}])"));
    EXPECT_EQ(Value(GADApplyPreprocessingRules(object(kInput))), json(R"({"k": "v"})"));
    std::vector<std::string> applied;
    // This overload takes its rules from the cache. The error callback is null here, and the rule
    // must be applied all the same.
    GADApplyPatternMatchingRules(GADPatternMatchingTarget{[&](const Value::Dictionary& rule) {
                                                              applied.push_back(rule.at("id").stringValue());
                                                          },
                                                          nullptr},
                                 object(kInput));
    EXPECT_EQ(applied, std::vector<std::string>{"a"});

    // A non-empty list stays until the next update.
    settings->addEntriesFromDictionary({{"client_pat", Value(R"([{"id": "b"}])")}});
    settings->flush();
    EXPECT_EQ(Value(cache->patternMatchingRules()), json(R"([{"id": "a"}])"));
    cache->updatePatternMatchingRules();
    EXPECT_EQ(Value(cache->patternMatchingRules()), json(R"([{"id": "b"}])"));
    // Leaves both singletons empty for other tests; the update is what drops rule "b" from the
    // cache.
    settings->resetToDefaults();
    cache->updatePatternMatchingRules();
}

// An empty optional means no conversion exists, which differs from false or 0.0. The two
// conversions judge text separately: "yes" is true as a boolean but 0.0 as a double, and 0.5 is
// true because it isn't cut to a whole number first.
TEST(PatternMatchingRulesTest, NumbersFromValues) {
    struct Case {
        Value value;
        std::optional<Value> boolean;
        std::optional<Value> number;
    };
    const Case cases[] = {
        {Value(2), Value(true), Value(2.0)},
        {Value(0.5), Value(true), Value(0.5)},
        {Value("yes"), Value(true), Value(0.0)},
        {Value("1.5"), Value(true), Value(1.5)},
        {Value("no"), Value(false), Value(0.0)},
        {Value(Value::Array{}), std::nullopt, std::nullopt},
        {Value(), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toJSON());
        EXPECT_EQ(GADNumberWithBoolValue(c.value), c.boolean);
        EXPECT_EQ(GADNumberWithDoubleValue(c.value), c.number);
    }
}

}  // namespace
