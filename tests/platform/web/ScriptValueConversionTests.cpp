// Script values become Values the same way whether the engine writes a whole object at once or
// the value is walked piece by piece: dates, number kinds, strings, nesting, and the refusals,
// wherever they sit in a structure. Through a script context, and through a page's script result.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "WebTestSupport.h"
#include "platform/web/JSContext.h"
#include "platform/web/JSValue.h"
#include "platform/web/WKError.h"
#include "platform/web/WKWebView.h"

namespace {

using platform::JSContext;
using platform::Value;

// Nests `inner` in `levels` arrays, in the script.
std::string nested(int levels, const std::string& inner) {
    // The script is a function called at once, so `v` stays out of the global scope. `nested(2,
    // "1")` evaluates to `[[1]]`.
    return "(() => { let v = " + inner + "; for (let i = 0; i < " + std::to_string(levels) +
           "; ++i) v = [v]; return v; })()";
}

// Builds the Value expected from `nested` with the same number of levels.
Value nestedValue(int levels, Value inner) {
    for (int i = 0; i < levels; ++i) inner = Value::array({inner});
    return inner;
}

TEST(ScriptValueConversionTest, StructuresConvertAsTheirPartsDo) {
    auto context = JSContext::make();
    struct Case {
        std::string script;
        Value expected;
    };
    // Holes, undefined elements and invalid dates become empty Values, so array positions are
    // kept. Function and undefined properties are dropped, and so `toJSON` is dropped and not
    // called. Inherited enumerable properties count; non-enumerable ones and extra names on arrays
    // do not. A boxed number, a Map and a regular expression have no enumerable properties and
    // give empty dictionaries. Sixty-four levels is the deepest nesting accepted.
    const Case cases[] = {
        {"({when: new Date(1500), list: [new Date(0), new Date(NaN)]})",
         Value::dictionary({{"when", Value::date(1.5)}, {"list", Value::array({Value::date(0), Value()})}})},
        {"['\\ufdd01500', '\\ufdd0']", Value::array({Value("\xEF\xB7\x90" "1500"), Value("\xEF\xB7\x90")})},
        {"'a\\u0000b'", Value(std::string("a\0b", 3))},
        {"[{text: 'a\\u0000b'}]", Value::array({Value::dictionary({{"text", Value(std::string("a\0b", 3))}})})},
        {"[1, , undefined, 3]", Value::array({Value(1), Value(), Value(), Value(3)})},
        {"({a: undefined, f() {}, g: function() {}, inner: [{h: () => 1, k: 'v'}]})",
         Value::dictionary({{"inner", Value::array({Value::dictionary({{"k", Value("v")}})})}})},
        {"Object.create({inherited: 1}, {own: {value: 2, enumerable: true}, hidden: {value: 3}})",
         Value::dictionary({{"inherited", Value(1)}, {"own", Value(2)}})},
        {"[{toJSON() { return 'written'; }, kept: true}]", Value::array({Value::dictionary({{"kept", Value(true)}})})},
        {"[new Number(5), new Map([[1, 2]]), /x/]",
         Value::array({Value::dictionary(), Value::dictionary(), Value::dictionary()})},
        {"Object.assign([1, 2], {extra: 3})", Value::array({Value(1), Value(2)})},
        {"({2: 'b', 1: 'a', 'q\"uote\\\\': '\\n'})",
         Value::dictionary({{"1", Value("a")}, {"2", Value("b")}, {"q\"uote\\", Value("\n")}})},
        {"[{deep: [[['h\\u00e9llo \\ud83d\\ude00']]]}]",
         Value::array({Value::dictionary(
             {{"deep", Value::array({Value::array({Value::array({Value("h\u00e9llo \U0001F600")})})})}})})},
        {nested(64, "1"), nestedValue(64, Value(1))},
    };
    // Expected strings with a zero character are built with an explicit length, since a plain
    // literal would end at it. The U+FDD0 string is split in two because a hex escape takes every
    // hex digit that follows, so "\x90" and "1500" would run together.
    for (const auto& c : cases) {
        auto result = context->evaluateScript(c.script)->toValue();
        ASSERT_TRUE(result.ok()) << c.script << ": " << result.error().localizedDescription();
        EXPECT_EQ(result.value(), c.expected) << c.script << " gave " << result.value().description();
    }
    EXPECT_FALSE(context->exception().has_value());
}

TEST(ScriptValueConversionTest, NumbersKeepTheirKindInsideStructures) {
    auto context = JSContext::make();
    // Whole numbers within the signed 64-bit range become integers. 2 ** 63 is one past the
    // largest, 9223372036854775807, so it stays a double, as does 1e21. Negative zero becomes the
    // integer 0. 2 ** 53 + 2 is even and so exactly representable as a script number, and must
    // arrive as 9007199254740994 to the last digit.
    auto result = context->evaluateScript("[{n: [2 ** 60, 2 ** 63, 0.5, -0, 1e21, -7, 2 ** 53 + 2]}]")->toValue();
    ASSERT_TRUE(result.ok());
    const Value* numbers = result.value().asArray()->at(0).find("n");
    // A missing key gives a null pointer, so this must hold before the pointer is used below.
    ASSERT_NE(numbers, nullptr);
    const auto& n = *numbers->asArray();
    ASSERT_EQ(n.size(), 7u);
    EXPECT_EQ(n[0].type(), Value::Type::Int);
    EXPECT_EQ(n[0].integerValue(), int64_t{1} << 60);
    EXPECT_EQ(n[1].type(), Value::Type::Double);
    EXPECT_EQ(n[1].doubleValue(), 9223372036854775808.0);
    EXPECT_EQ(n[2].type(), Value::Type::Double);
    EXPECT_EQ(n[2].doubleValue(), 0.5);
    EXPECT_EQ(n[3].type(), Value::Type::Int);
    EXPECT_EQ(n[3].integerValue(), 0);
    EXPECT_EQ(n[4].type(), Value::Type::Double);
    EXPECT_EQ(n[4].doubleValue(), 1e21);
    EXPECT_EQ(n[5].type(), Value::Type::Int);
    EXPECT_EQ(n[5].integerValue(), -7);
    EXPECT_EQ(n[6].type(), Value::Type::Int);
    EXPECT_EQ(n[6].integerValue(), 9007199254740994);
}

TEST(ScriptValueConversionTest, NonFiniteNumbersInsideStructuresStayDoubles) {
    auto context = JSContext::make();
    // JSON text would turn these three into null, so they show that the conversion keeps what JSON
    // loses. An invalid date, by contrast, does become an empty Value.
    auto result = context->evaluateScript("({list: [NaN, Infinity, -Infinity]})")->toValue();
    ASSERT_TRUE(result.ok());
    const auto& list = *result.value().find("list")->asArray();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].type(), Value::Type::Double);
    // NaN is not equal even to itself, so it cannot be compared with an expected Value as the
    // infinities are.
    EXPECT_TRUE(std::isnan(list[0].doubleValue()));
    EXPECT_EQ(list[1], Value(INFINITY));
    EXPECT_EQ(list[2], Value(-INFINITY));
}

TEST(ScriptValueConversionTest, WhatCannotBeRepresentedIsRefusedWhereverItSits) {
    auto context = JSContext::make();
    // One bad part refuses the whole result. A function is refused as an array element, where
    // dropping it would shift the positions, though it is skipped as a property. The cycle runs
    // through two objects, the array `a` and the object inside it that points back. Sixty-five
    // levels is one more than the limit, whatever sits innermost.
    for (const std::string& script :
         {std::string("[1, function() {}]"), std::string("({a: [() => 1]})"), std::string("[Symbol('s')]"),
          std::string("({s: Symbol('s')})"), std::string("({big: [10n]})"), std::string("[{bytes: new Uint8Array(2)}]"),
          std::string("({buffer: new ArrayBuffer(4)})"),
          std::string("(() => { const a = [1]; a.push({back: a}); return {a}; })()"), nested(65, "1"),
          nested(65, "({})")}) {
        auto result = context->evaluateScript(script)->toValue();
        ASSERT_FALSE(result.ok()) << script << " gave " << result.value().description();
        EXPECT_EQ(result.error().domain(), "WKErrorDomain") << script;
        EXPECT_EQ(result.error().code(), 5) << script;
    }
}

TEST(ScriptValueConversionTest, GettersRunOnce) {
    auto context = JSContext::make();
    // The getter counts its own reads, so a conversion that started over or looked twice would
    // give 2 here and leave `reads` at 2.
    auto result =
        context->evaluateScript("var reads = 0; ({list: [{get value() { return ++reads; }}]})")->toValue();
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), Value::dictionary({{"list", Value::array({Value::dictionary({{"value", Value(1)}})})}}));
    EXPECT_EQ(context->evaluateScript("reads")->toDouble(), 1);
}

TEST(ScriptValueConversionTest, APageResultConvertsAsAScriptContextValue) {
    auto delegate = std::make_shared<webtest::RecordingNavigationDelegate>();
    auto webView = platform::WKWebView::make(platform::CGRectMake(0, 0, 320, 480));
    webView->setNavigationDelegate(delegate);
    // The script needs a loaded page to run in, so a failed load ends the test here.
    ASSERT_TRUE(webtest::loadAndWait(*webView, *delegate, "<p>results</p>"));
    // The same rules are checked through a page: the invalid-looking mark and the zero character
    // survive, `none` disappears and the Map becomes an empty dictionary.
    auto result = webtest::evaluate(*webView,
                                    "({when: new Date(1500), list: [1, 'a', null, [false], 2 ** 60, 0.25],"
                                    " text: 'a\\u0000b', mark: '\\ufdd0x', none: undefined, nested: {m: new Map()}})");
    ASSERT_TRUE(result.ok()) << result.error().localizedDescription();
    EXPECT_EQ(result.value(),
              Value::dictionary({{"when", Value::date(1.5)},
                                 {"list", Value::array({Value(1), Value("a"), Value(), Value::array({Value(false)}),
                                                        Value(int64_t{1} << 60), Value(0.25)})},
                                 {"text", Value(std::string("a\0b", 3))},
                                 {"mark", Value("\xEF\xB7\x90x")},
                                 {"nested", Value::dictionary({{"m", Value::dictionary()}})}}));
    // Index 4 is 2 ** 60. Its type is checked separately to make sure that it arrived as an
    // integer and not as a double of the same size.
    EXPECT_EQ(result.value().find("list")->asArray()->at(4).type(), Value::Type::Int);
}

}  // namespace
