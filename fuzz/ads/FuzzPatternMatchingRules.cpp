// The server's request-building rules against a signal dictionary: any rules and signals end in
// a verdict, a preprocessing output of texts, booleans and numbers only, and a pattern-matching
// pass that hands its target rule objects only.
// Input: {"pat": rules, "pre": rules, "signals": dictionary}.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ads/core/rules/GADPatternMatchingRules.h"
#include "platform/foundation/Error.h"

using platform::Value;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parsed = Value::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed || !parsed->isDictionary()) return 0;
    const Value* signalsValue = parsed->find("signals");
    const Value::Dictionary signals =
        signalsValue && signalsValue->isDictionary() ? *signalsValue->asDictionary() : Value::Dictionary{};

    if (const Value* pre = parsed->find("pre"); pre && pre->isArray()) {
        for (const auto& [key, value] : GADApplyPreprocessingRules(*pre->asArray(), signals)) {
            const bool allowed = (value.isString() && !value.asString()->empty()) || value.isBool() ||
                                 value.type() == Value::Type::Int || value.type() == Value::Type::Double;
            if (!allowed) std::abort();
        }
    }
    if (const Value* pat = parsed->find("pat"); pat && pat->isArray()) {
        int applied = 0;
        GADPatternMatchingTarget target{[&](const Value::Dictionary&) { ++applied; },
                                        [&] { return applied > 1000; }};
        GADApplyPatternMatchingRules(*pat->asArray(), target, signals);
        for (const Value& rule : *pat->asArray()) {
            const Value* pattern = rule.find("p");
            if (pattern && pattern->isDictionary()) GADPatternMatchingEvaluatePattern(*pattern->asDictionary(), signals);
        }
    }
    return 0;
}
