/*
 * Pins down how a Value converts to integers, booleans, floating point and text, how its UTF-16
 * length is counted, when two values are equal, and how containers are edited. Most tests run a
 * table of inputs and expected results through the accessors, with the failing row named in the
 * message. The conversions never report an error: input that makes no sense gives zero, false or
 * empty text, and numbers out of range are clamped or reinterpreted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {
namespace {

// The two ends of the signed range are where out-of-range text and doubles are expected to stop.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// One input with the results of three accessors. They are listed separately because they parse
// independently and may disagree on the same text.
struct Conversion {
    Value value;
    int64_t integer;
    bool boolean;
    double floating;
};

TEST(ValueConversionTest, FollowsFoundationForStringsAndNumbers) {
    // The integer reading stops at the first character that is not a digit, while the floating
    // reading understands fractions and exponents: "1e3" is 1 as an integer but 1000 as a double,
    // and ".5" is 0 but 0.5. Text with too many digits stops at the nearest 64-bit limit, and
    // "1e400" becomes infinity as a double.
    const Conversion cases[] = {
        // Strings: whitespace, sign, digits; the rest ignored.
        {" 12abc", 12, true, 12},
        {"-3", -3, true, -3},
        {"abc", 0, false, 0},
        {"1e3", 1, true, 1000},
        {"3.7", 3, true, 3.7},
        {"  +7.9", 7, true, 7.9},
        {"\t\n42", 42, true, 42},
        {"0001", 1, true, 1},
        {".5", 0, false, 0.5},
        {"-", 0, false, 0},
        {"99999999999999999999", kMax, true, 1e20},
        {"-99999999999999999999", kMin, true, -1e20},
        {"1e400", 1, true, HUGE_VAL},
        // boolValue of strings: Y, y, T, t or a digit 1-9 after whitespace, sign and zeros.
        {"YES", 0, true, 0},
        {"yes", 0, true, 0},
        {"true", 0, true, 0},
        {"t", 0, true, 0},
        {"1", 1, true, 1},
        {"0", 0, false, 0},
        {"-0", 0, false, 0},
        {"no", 0, false, 0},
        {"NO", 0, false, 0},
        {"false", 0, false, 0},
        {"", 0, false, 0},
        {"  00009", 9, true, 9},
        // Numbers: doubles truncate toward zero and saturate.
        {3.9, 3, true, 3.9},
        {-3.9, -3, true, -3.9},
        {1e30, kMax, true, 1e30},
        {-1e30, kMin, true, -1e30},
        {0.5f, 0, true, 0.5},
        {0.0, 0, false, 0},
        {true, 1, true, 1},
        {false, 0, false, 0},
        {-1, -1, true, -1},
        {0, 0, false, 0},
        // Large unsigned numbers reinterpret their bits, as NSNumber does.
        {std::numeric_limits<uint64_t>::max(), -1, true, 1.8446744073709552e19},
        // Other classes convert to nothing.
        {Value(), 0, false, 0},
        {Value::array({1}), 0, false, 0},
        {Value::dictionary({{"a", 1}}), 0, false, 0},
        {Value::data({1}), 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.description());
        EXPECT_EQ(c.value.integerValue(), c.integer);
        EXPECT_EQ(c.value.boolValue(), c.boolean);
        EXPECT_DOUBLE_EQ(c.value.doubleValue(), c.floating);
    }
}

// Casting NaN to an integer is undefined behaviour in C++, so the conversion has to deal with it
// before any cast; the agreed result is 0.
TEST(ValueConversionTest, NaNConvertsToZeroInteger) {
    EXPECT_EQ(Value(std::nan("")).integerValue(), 0);
    EXPECT_EQ(Value(std::nan("")).unsignedIntegerValue(), 0u);
}

TEST(ValueConversionTest, UnsignedAndFloatValues) {
    // This and the next line expect the same number by different rules: -1 keeps its bits and so
    // reads as the largest unsigned value, whereas 1e30 is out of range and is clamped to it.
    EXPECT_EQ(Value(-1).unsignedIntegerValue(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(Value(1e30).unsignedIntegerValue(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(Value(2.9).unsignedIntegerValue(), 2u);
    EXPECT_EQ(Value("17").unsignedIntegerValue(), 17u);
    EXPECT_FLOAT_EQ(Value("0.25").floatValue(), 0.25f);
    EXPECT_EQ(Value(0.1f).floatValue(), 0.1f);
}

TEST(ValueConversionTest, StringValueOfNumbers) {
    // Numbers use a short form: 1.0 loses its fraction, and the float 0.1 prints as "0.1" instead
    // of the longer digits it has when widened to double. Null and containers give empty text.
    const std::pair<Value, std::string> cases[] = {
        {Value(3), "3"},
        {Value(-42), "-42"},
        {Value(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
        {Value(true), "1"},
        {Value(false), "0"},
        {Value(0.5), "0.5"},
        {Value(0.1), "0.1"},
        {Value(1.0), "1"},
        {Value(1e20), "1e+20"},
        {Value(0.1f), "0.1"},
        {Value("text"), "text"},
        {Value(), ""},
        {Value::array({1}), ""},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(value.stringValue(), text) << value.description();
}

TEST(ValueConversionTest, UTF16LengthCountsCodeUnits) {
    // Characters up to U+FFFF count as one unit and those above as two, so an emoji with a skin
    // tone counts 4. Malformed input is counted byte by byte: the three bytes of an encoded
    // surrogate give 3, not 1.
    const std::pair<std::string, size_t> cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9", 1},                          // é precomposed
        {"e\xCC\x81", 2},                         // e + combining acute
        {"\xF0\x9F\x98\x80", 2},                  // 😀
        {"a\xF0\x9F\x98\x80" "b", 4},
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 4},  // thumbs up + skin tone
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 3},  // 日本語
        {"\xFF", 1},                              // bad byte
        {"\xE6\x97", 2},                          // truncated sequence: two bad bytes
        {"\xC0\xAF", 2},                          // overlong form
        {"\xED\xA0\x80", 3},                      // encoded surrogate
    };
    for (const auto& [text, units] : cases) {
        EXPECT_EQ(utf16Length(text), units) << text;
        EXPECT_EQ(Value(text).utf16Length(), units) << text;
    }
    // Only strings have a length here; the number 12 is not turned into text first and gives 0.
    EXPECT_EQ(Value(12).utf16Length(), 0u);
}

TEST(ValueConversionTest, NumberKindsArePreserved) {
    EXPECT_EQ(Value(true).type(), Value::Type::Bool);
    EXPECT_EQ(Value(1).type(), Value::Type::Int);
    // long is a type of its own in C++, distinct from int, so this checks that it lands in the
    // same signed kind.
    EXPECT_EQ(Value(-1L).type(), Value::Type::Int);
    EXPECT_EQ(Value(std::numeric_limits<uint64_t>::max()).type(), Value::Type::UInt);
    EXPECT_EQ(Value(0.5f).type(), Value::Type::Float);
    EXPECT_EQ(Value(0.5).type(), Value::Type::Double);
    EXPECT_TRUE(Value(true).isNumber());
    EXPECT_FALSE(Value("1").isNumber());
}

TEST(ValueConversionTest, EqualityComparesNumbersByValueButKeepsBooleansApart) {
    struct Case {
        Value a, b;
        bool equal;
    };
    // The rows near the limits catch comparisons made by converting to double. The largest signed
    // value rounds up to 9223372036854775808.0 when converted, so such a comparison would call
    // them equal although they differ by one. Likewise -1 and the largest unsigned value share
    // their bits but are not equal.
    const Case cases[] = {
        {Value(1), Value(1.0), true},
        {Value(1), Value(1u), true},
        {Value(-1), Value(std::numeric_limits<uint64_t>::max()), false},
        {Value(0.5f), Value(0.5), true},
        {Value(0.1f), Value(0.1), false},
        {Value(true), Value(1), false},
        {Value(false), Value(0), false},
        {Value(true), Value(true), true},
        {Value(kMax), Value(9223372036854775808.0), false},
        {Value(std::numeric_limits<uint64_t>::max()), Value(18446744073709551616.0), false},
        {Value("1"), Value(1), false},
        {Value(), Value(nullptr), true},
        {Value::date(3), Value(3.0), false},
        {Value::array({1, "a"}), Value::array({1.0, "a"}), true},
        {Value::dictionary({{"k", 2}}), Value::dictionary({{"k", 2u}}), true},
        {Value::dictionary({{"k", 2}}), Value::dictionary({{"j", 2}}), false},
    };
    // Each pair is compared both ways round, since mixed kinds could take different branches
    // depending on which side they are on.
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.description() << " vs " << c.b.description();
        EXPECT_EQ(c.b == c.a, c.equal) << c.b.description() << " vs " << c.a.description();
    }
}

TEST(ValueConversionTest, DictionaryAndArrayEditing) {
    // A null value turns into a dictionary at the first set, and the second one below into an
    // array at the first push.
    Value v;
    v.set("b", 2);
    v.set("a", 1);
    ASSERT_TRUE(v.isDictionary());
    EXPECT_EQ(v.count(), 2u);
    // "a" was added second but comes first, because the dictionary iterates in key order.
    EXPECT_EQ(v.asDictionary()->begin()->first, "a");
    // The result tells whether the key was there, so erasing it again gives false.
    EXPECT_TRUE(v.erase("a"));
    EXPECT_FALSE(v.erase("a"));
    EXPECT_EQ(v.find("a"), nullptr);
    v.push(3);  // not an array: ignored
    // One entry is right: "b" is left after the erase, and the push added nothing.
    EXPECT_EQ(v.count(), 1u);

    Value list;
    list.push("x");
    list.push(1);
    ASSERT_TRUE(list.isArray());
    EXPECT_EQ(list.count(), 2u);
    list.set("k", 1);  // not a dictionary: ignored
    EXPECT_EQ(list.find("k"), nullptr);
    EXPECT_EQ(Value(5).count(), 0u);
}

}  // namespace
}  // namespace platform
