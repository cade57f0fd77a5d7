// The text in which the engine hands converted values over: what it reads, and that anything
// short of exactly one well-formed value is refused (the value is then walked instead).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/web/gtk/ScriptValueText.h"

namespace {

using platform::Value;
using platform::web::readScriptValueText;

// Two levels give "[[n]]".
std::string nestedArrays(int levels) { return std::string(levels, '[') + "n" + std::string(levels, ']'); }

// The Value that `nestedArrays` of the same depth must read as: an empty Value inside that many
// arrays.
Value nestedNull(int levels) {
    Value v;
    for (int i = 0; i < levels; ++i) v = Value::array({v});
    return v;
}

TEST(ScriptValueTextTest, ReadsEveryKind) {
    struct Case {
        std::string text;
        Value expected;
    };
    // Numbers and dates end with ";", strings and dictionary keys with the byte 1, and elements
    // follow one another without a separator. A string may hold brackets or a zero byte, since
    // only its end byte stops it. The digits 1152921504606847000 are the short script form of 2 **
    // 60 and read back as exactly that double, hence the integer.
    const Case cases[] = {
        {"n", Value()},
        {"t", Value(true)},
        {"f", Value(false)},
        {"d42;", Value(42)},
        {"d-7;", Value(-7)},
        {"d0.5;", Value(0.5)},
        {"d1e+21;", Value(1e21)},
        {"d1152921504606847000;", Value(int64_t{1} << 60)},
        {"D1500;", Value::date(1.5)},
        {"DNaN;", Value()},
        {"sab\x01", Value("ab")},
        {"s\x01", Value("")},
        {std::string("sa\0b\x01", 5), Value(std::string("a\0b", 3))},
        {"sh\xC3\xA9 {[;\x01", Value("h\u00e9 {[;")},
        {"[]", Value::array()},
        {"[ntsx\x01]", Value::array({Value(), Value(true), Value("x")})},
        {"{}", Value::dictionary()},
        {"{b\x01" "d1;a\x01" "[f]}", Value::dictionary({{"a", Value::array({Value(false)})}, {"b", Value(1)}})},
        {nestedArrays(64), nestedNull(64)},
    };
    for (const auto& c : cases) {
        auto value = readScriptValueText(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(*value, c.expected) << c.text << " gave " << value->description();
    }
    EXPECT_EQ(readScriptValueText("d3;")->type(), Value::Type::Int);
    // These digits read as 2 ** 63, one past the signed 64-bit range, so the number stays a
    // double.
    EXPECT_EQ(readScriptValueText("d9223372036854776000;")->type(), Value::Type::Double);
}

TEST(ScriptValueTextTest, RefusesAnythingButOneWellFormedValue) {
    // These are unknown marks, text after a complete value, values cut short, and numbers that are
    // misspelled or overflow a double, as 1e999 does. The last two go past the 64-level limit; the
    // run of 100000 brackets would exhaust the stack of a reader that recursed without one.
    for (const std::string& text :
         {std::string(""), std::string("x"), std::string("nn"), std::string("t "), std::string("]"),
          std::string("}"), std::string("d;"), std::string("d12"), std::string("dabc;"), std::string("dnan;"),
          std::string("dinf;"), std::string("d1e999;"), std::string("D1500"), std::string("DNaN"),
          std::string("Dabc;"), std::string("s"), std::string("sabc"), std::string("["), std::string("[n"),
          std::string("[x]"), std::string("{"), std::string("{k"), std::string("{k\x01"), std::string("{k\x01n"),
          std::string("{k\x01x}"), nestedArrays(65), std::string(100000, '[')}) {
        // The message is cut to 40 characters because of the very long last case.
        EXPECT_FALSE(readScriptValueText(text).has_value()) << text.substr(0, 40);
    }
}

}  // namespace
