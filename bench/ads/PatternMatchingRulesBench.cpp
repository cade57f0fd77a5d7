// The request-building rules over a banner request's signals: the default rule set (the
// settings' empty lists, read through the rule cache), a representative server rule set of
// twenty rules, and the same twenty conditions written by hand against the dictionary (the
// yardstick).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "ads/core/rules/GADPatternMatchingRules.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileLocations.h"
#include "platform/util/RegularExpression.h"

namespace {

using platform::Value;

// The initialiser of a function-local static runs once per process, under the language's own lock,
// so repeated calls cost almost nothing. Call this before the first use of the settings store, as
// BM_DefaultRuleSet does, so that the root is already in place when the store opens.
void useTemporaryDataRoot() {
    static const bool done = [] {
        auto root = std::filesystem::temp_directory_path() / "sonvale-bench-rules";
        std::filesystem::create_directories(root);
        platform::FileLocations::setDataRoot(root.string());
        return true;
    }();
    (void)done;
}

// The JSON is parsed on the first call alone. The leading * applies to the result of the whole
// chain, and the dictionary is copied into the static before the temporary parse result dies; a
// reference kept into that temporary would dangle.
const Value::Dictionary& signals() {
    static const Value::Dictionary value = *Value::fromJSON(R"({
        "slotname": "/local/banner", "format": "320x50_mb", "ad_types": ["banner"], "u_w": 390, "u_h": 844,
        "net": "wi", "is_lat": false, "ms": "opaque-signal-text", "sdk_apis": [7, 8, 9], "eid": "318475417,318475418",
        "app": {"name": "radio", "version": "1.0"}, "dev": {"os": "linux", "level": 12},
        "ads": [{"id": 3, "fmt": "banner"}, {"id": 7, "fmt": "native"}]})")
                                                  .value()
                                                  .asDictionary();
    return value;
}

// The order pairs with BM_HandWrittenConditions: the first rule, which has no condition, stands
// for its starting count of 1, and each later rule for the next addition to that count. Change a
// rule and its hand-written twin together, or the two timings no longer compare the same work.
const Value::Array& representativeRules() {
    static const Value::Array value = *Value::fromJSON(R"([
        {"i": {"fixed": "1"}},
        {"p": {"m": {"p": ["format"], "s": "_mb$"}}, "i": {"mobile": "1"}},
        {"p": {"m": {"p": ["u_w"], "n": 360, "g": true, "e": true}}, "i": {"wide": "1"}},
        {"p": {"m": {"p": ["u_h"], "n": 500, "l": true}}, "i": {"short": "1"}},
        {"p": {"m": {"p": ["is_lat"], "b": true}}, "i": {"lat": "1"}},
        {"p": {"m": {"p": ["net"], "s": "^(wi|ed)$"}}, "s": ["net"]},
        {"p": {"m": {"p": ["sdk_apis"], "a": {"n": 8}}}, "i": {"api8": "1"}},
        {"p": {"m": {"p": ["ads"], "a": {"p": ["fmt"], "s": "native"}}}, "i": {"native": "1"}},
        {"p": {"n": {"m": {"p": ["missing"]}}}, "i": {"present": "1"}},
        {"p": {"a": [{"m": {"p": ["app", "name"], "s": "radio"}}, {"m": {"p": ["dev", "level"], "n": 10, "g": true}}]}},
        {"p": {"o": [{"m": {"p": ["eid"], "s": "318475417"}}, {"m": {"p": ["eid"], "s": "999"}}]}, "i": {"exp": "1"}},
        {"p": {"m": {"p": ["dev", "level"], "n": 4, "m": true}}, "i": {"bit": "1"}},
        {"p": {"m": {"p": ["slotname"], "s": "^/local/"}}, "ap": [{"i": {"local": "1"}}], "ep": [{"i": {"remote": "1"}}]},
        {"p": {"m": {"p": ["ms"]}}, "s": ["ms"]},
        {"p": {"m": {"p": ["app", "version"], "s": "^1\\."}}, "i": {"v1": "1"}},
        {"p": {"m": {"p": ["ad_types"], "s": "banner"}}, "i": {"banner": "1"}},
        {"p": {"m": {"p": ["u_w"], "n": 390}}, "i": {"exact": "1"}},
        {"p": {"m": {"p": ["net"], "s": "^cell"}}, "i": {"cell": "1"}},
        {"p": {"m": {"p": ["dev", "os"], "s": "linux"}}, "i": {"linux": "1"}},
        {"p": {"m": {"p": ["format"], "s": "^320x"}}, "i": {"w320": "1"}}
    ])").value().asArray();
    return value;
}

void BM_DefaultRuleSet(benchmark::State& state) {
    useTemporaryDataRoot();
    size_t applied = 0;
    // The callback holds the counter by reference, so the counter must outlive the target. It also
    // counts the call made before the loop, so the total is not a per-iteration figure.
    GADPatternMatchingTarget target{[&](const Value::Dictionary&) { ++applied; }, [] { return false; }};
    // The settings store opens once per process; that is not the rules' cost.
    GADApplyPatternMatchingRules(target, signals());
    for (auto _ : state) {
        benchmark::DoNotOptimize(GADApplyPreprocessingRules(signals()));
        GADApplyPatternMatchingRules(target, signals());
    }
    benchmark::DoNotOptimize(applied);
}
BENCHMARK(BM_DefaultRuleSet);

void BM_RepresentativeRules(benchmark::State& state) {
    size_t applied = 0;
    GADPatternMatchingTarget target{[&](const Value::Dictionary&) { ++applied; }, [] { return false; }};
    // This overload is handed its rules, so the settings' lists are not what is measured here.
    for (auto _ : state) GADApplyPatternMatchingRules(representativeRules(), target, signals());
    benchmark::DoNotOptimize(applied);
}
BENCHMARK(BM_RepresentativeRules);

// The same twenty conditions by hand: direct lookups, the expressions compiled on each pass as
// the engine does.
bool find(const std::string& pattern, const std::string& text) {
    // A pattern that does not compile counts as no match, so a mistyped one lowers the count
    // instead of stopping the run.
    auto expression = platform::RegularExpression::make(pattern);
    return expression && expression->firstMatch(text).has_value();
}

void BM_HandWrittenConditions(benchmark::State& state) {
    const Value::Dictionary& in = signals();
    for (auto _ : state) {
        // Starts at 1 for the unconditional first rule. With signals() each pass ends at 17 of 20:
        // u_h 844 is not below 500, is_lat is false, and net "wi" does not begin with "cell".
        size_t applied = 1;
        applied += find("_mb$", in.at("format").stringValue());
        applied += in.at("u_w").doubleValue() >= 360;
        applied += in.at("u_h").doubleValue() < 500;
        applied += in.at("is_lat").boolValue();
        applied += find("^(wi|ed)$", in.at("net").stringValue());
        // One match is enough, so the loop stops at the first: 7 fails, 8 counts, and 9 is not
        // looked at. Without the break, a repeated value would count twice.
        for (const Value& api : *in.at("sdk_apis").asArray()) {
            if (api.doubleValue() == 8) {
                ++applied;
                break;
            }
        }
        // The expression is compiled again for each element visited: "banner" fails, then "native"
        // matches and ends the loop, which makes two compilations per pass.
        for (const Value& ad : *in.at("ads").asArray()) {
            if (find("native", ad.find("fmt")->stringValue())) {
                ++applied;
                break;
            }
        }
        // Absence is what passes here: signals() has no such key, so this adds 1.
        applied += in.find("missing") == in.end();
        applied += find("radio", in.at("app").find("name")->stringValue()) && in.at("dev").find("level")->doubleValue() > 10;
        // The first pattern matches, so || skips the second and its compilation.
        applied += find("318475417", in.at("eid").stringValue()) || find("999", in.at("eid").stringValue());
        // A bit test, not a comparison: 12 is binary 1100, and 1100 & 0100 leaves 4, so the
        // condition holds.
        applied += (in.at("dev").find("level")->integerValue() & 4) > 0;
        applied += find("^/local/", in.at("slotname").stringValue());
        applied += in.count("ms");
        // The doubled backslash is undone by the C++ literal here and by the JSON parser in
        // representativeRules(), whose raw string leaves it alone, so both sides compile the same
        // expression.
        applied += find("^1\\.", in.at("app").find("version")->stringValue());
        applied += find("banner", "banner");
        applied += in.at("u_w").doubleValue() == 390;
        applied += find("^cell", in.at("net").stringValue());
        applied += find("linux", in.at("dev").find("os")->stringValue());
        applied += find("^320x", in.at("format").stringValue());
        benchmark::DoNotOptimize(applied);
    }
}
BENCHMARK(BM_HandWrittenConditions);

}  // namespace

BENCHMARK_MAIN();
