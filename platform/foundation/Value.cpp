/*
 * Implements the conversions, lookups, edits and equality of a variant-backed property-list value.
 * The accessors switch on type(), which is the index of the active alternative in v_, so each
 * std::get relies on the enumerators and the variant's alternatives being in the same order.
 * Strings go through hand-written scanners that accept a numeric prefix and yield zero or false
 * when there is none, while floating-point numbers go through a saturating truncation. Mixed-kind
 * equality uses separate exact comparisons, because the converting accessors may round or wrap.
 * UTF-16 length is computed straight from the UTF-8 bytes, without building a converted string.
 */
#include "platform/foundation/Value.h"

#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace platform {

namespace {

// Compares with ASCII characters directly, so the answer does not depend on the locale, and bytes
// of multi-byte UTF-8 sequences simply fail to match.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Truncates toward zero, saturating at the type's limits; NaN gives 0.
template <typename Int>
Int saturatingTruncate(double d) {
    // NaN has to be caught first: it compares false with both limits and would otherwise reach the
    // cast.
    if (std::isnan(d)) return 0;
    constexpr double upper = static_cast<double>(std::numeric_limits<Int>::max());
    constexpr double lower = static_cast<double>(std::numeric_limits<Int>::min());
    // `upper` rounds up to a power of two for 64-bit types, hence >=.
    if (d >= upper) return std::numeric_limits<Int>::max();
    // For an unsigned Int the lower limit is 0, so negative input gives 0. Both limit checks must
    // precede the cast, since converting an out-of-range double to an integer is undefined
    // behaviour.
    if (d <= lower) return std::numeric_limits<Int>::min();
    return static_cast<Int>(d);
}

// NSString's integerValue: whitespace, optional sign, decimal digits; saturates on overflow.
int64_t stringIntegerValue(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // The digits are gathered unsigned and the sign applied at the end, so that the magnitude of
    // the int64 minimum, one more than the maximum, can be held. "  -42abc" gives magnitude 42 and
    // then -42.
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        const uint64_t digit = static_cast<uint64_t>(s[i] - '0');
        // The limit is rearranged so the test itself cannot wrap. With magnitude
        // 1844674407370955161, digit 5 passes and reaches exactly the uint64 maximum, while digit
        // 6 counts as overflow.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            overflow = true;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    constexpr uint64_t maxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (negative) {
        if (overflow || magnitude > maxPositive + 1) return std::numeric_limits<int64_t>::min();
        // 2^63 does not fit in int64, so it maps straight to the minimum; smaller magnitudes can
        // be cast and then negated.
        return magnitude == maxPositive + 1 ? std::numeric_limits<int64_t>::min()
                                            : -static_cast<int64_t>(magnitude);
    }
    if (overflow || magnitude > maxPositive) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(magnitude);
}

// NSString's doubleValue: whitespace, then the longest decimal floating-point prefix
// ([sign] digits [. digits] [e [sign] digits]); no digits gives 0. Overflow gives ±inf.
double stringDoubleValue(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    const size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Counts digits on both sides of the point, so ".5" and "5." are accepted but "." and "-" give
    // 0. Words such as "inf" or "nan" hold no digits here and also give 0.
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // Looks ahead with j and moves i only once an exponent digit is found, so "2e" and "2e+x"
        // both parse as 2. "0x10" parses as 0, because scanning stops at the x.
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j])) ++j;
            i = j;
        }
    }
    // Copied because strtod_l needs a terminated string and a string_view need not be one; the
    // copy also limits parsing to the characters accepted above.
    std::string prefix(s.substr(start, i - start));
    // strtod_l with the C locale: the process locale must not change the decimal point.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(prefix.c_str(), nullptr, cLocale);
}

// NSString's boolValue.
bool stringBoolValue(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    // Only zeros, or nothing, after the sign means false. "-007" is true through its 7, but "0.5"
    // is false because the scan stops at the point.
    if (i >= s.size()) return false;
    const char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Formats with %g, which drops trailing zeros, so the digit count decides what is visible: 0.1 +
// 0.2 at 16 digits prints "0.3". NaN and infinities are spelled out beforehand to fix their text.
// The buffer has ample room for the 7 or 16 digits the callers request, plus sign, point and
// exponent.
std::string formatDouble(double d, int significantDigits) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%0.*g", significantDigits, d);
    return buffer;
}

// Exact comparison of an integer with a double (no rounding of the integer).
bool integerEqualsDouble(int64_t i, double d) {
    if (!std::isfinite(d) || std::trunc(d) != d) return false;
    // The bounds are -2^63 and 2^63, both exact as doubles, and keep the cast defined. Converting
    // the integer instead would round: the int64 maximum would become 2^63 and wrongly equal that
    // double, and 9007199254740993 would equal 9007199254740992.0.
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return false;
    return static_cast<int64_t>(d) == i;
}

// Counterpart for unsigned values, with 2^64 as the excluded upper bound. Negative zero passes the
// d < 0 test and equals 0.
bool unsignedEqualsDouble(uint64_t u, double d) {
    if (!std::isfinite(d) || std::trunc(d) != d) return false;
    if (d < 0 || d >= 18446744073709551616.0) return false;
    return static_cast<uint64_t>(d) == u;
}

}  // namespace

// Elements of an initializer_list are const, so the items are copied into the array, not moved.
Value Value::array(std::initializer_list<Value> items) { return Value(Array(items)); }

Value Value::dictionary(std::initializer_list<std::pair<const std::string, Value>> items) {
    return Value(Dictionary(items));
}

bool Value::isNumber() const {
    switch (type()) {
        case Type::Bool:
        case Type::Int:
        case Type::UInt:
        case Type::Float:
        case Type::Double:
            return true;
        default:
            return false;
    }
}

int64_t Value::integerValue() const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
        case Type::Int: return std::get<int64_t>(v_);
        // Foundation reinterprets the bits of large unsigned numbers.
        case Type::UInt: return static_cast<int64_t>(std::get<uint64_t>(v_));
        case Type::Float: return saturatingTruncate<int64_t>(std::get<float>(v_));
        case Type::Double: return saturatingTruncate<int64_t>(std::get<double>(v_));
        case Type::String: return stringIntegerValue(std::get<std::string>(v_));
        default: return 0;
    }
}

uint64_t Value::unsignedIntegerValue() const {
    switch (type()) {
        case Type::UInt: return std::get<uint64_t>(v_);
        case Type::Float:
        case Type::Double: {
            const double d = doubleValue();
            // Negative numbers truncate as signed and then wrap modulo 2^64, matching what a
            // negative Int gives: -1.5 becomes -1, then 18446744073709551615. NaN fails this test
            // and becomes 0 below.
            if (d < 0) return static_cast<uint64_t>(saturatingTruncate<int64_t>(d));
            return saturatingTruncate<uint64_t>(d);
        }
        // Everything else takes the signed route and is reinterpreted, so Int -1 and the string
        // "-1" both give 18446744073709551615.
        default: return static_cast<uint64_t>(integerValue());
    }
}

// Numbers are tested against zero without truncation, so 0.5 is true although its integerValue is
// 0; NaN is true as well.
bool Value::boolValue() const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_);
        case Type::Int: return std::get<int64_t>(v_) != 0;
        case Type::UInt: return std::get<uint64_t>(v_) != 0;
        case Type::Float: return std::get<float>(v_) != 0;
        case Type::Double: return std::get<double>(v_) != 0;
        case Type::String: return stringBoolValue(std::get<std::string>(v_));
        default: return false;
    }
}

// Integers beyond 2^53 in magnitude may be rounded here, which is why operator== does not compare
// through this method.
double Value::doubleValue() const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
        case Type::Int: return static_cast<double>(std::get<int64_t>(v_));
        case Type::UInt: return static_cast<double>(std::get<uint64_t>(v_));
        case Type::Float: return std::get<float>(v_);
        case Type::Double: return std::get<double>(v_);
        case Type::String: return stringDoubleValue(std::get<std::string>(v_));
        default: return 0;
    }
}

float Value::floatValue() const {
    if (type() == Type::Float) return std::get<float>(v_);
    return static_cast<float>(doubleValue());
}

std::string Value::stringValue() const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_) ? "1" : "0";
        case Type::Int: return std::to_string(std::get<int64_t>(v_));
        case Type::UInt: return std::to_string(std::get<uint64_t>(v_));
        case Type::Float: return formatDouble(std::get<float>(v_), 7);
        case Type::Double: return formatDouble(std::get<double>(v_), 16);
        case Type::String: return std::get<std::string>(v_);
        default: return {};
    }
}

// The dictionary's transparent comparator (std::less<>) lets a string_view be looked up without
// building a std::string. The returned pointer refers into the map, so it is valid only until that
// entry is erased or this value is replaced.
const Value* Value::find(std::string_view key) const {
    const Dictionary* d = asDictionary();
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

Value* Value::find(std::string_view key) {
    Dictionary* d = asDictionary();
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

// An existing key has its value replaced. Storing a null value keeps the key with a null entry;
// only erase() removes it.
void Value::set(std::string key, Value value) {
    if (isNull()) v_ = Dictionary{};
    if (Dictionary* d = asDictionary()) d->insert_or_assign(std::move(key), std::move(value));
}

// Returns true only when an entry was removed; a missing key and a value that is not a dictionary
// both give false.
bool Value::erase(std::string_view key) {
    Dictionary* d = asDictionary();
    if (!d) return false;
    auto it = d->find(key);
    if (it == d->end()) return false;
    d->erase(it);
    return true;
}

void Value::push(Value value) {
    if (isNull()) v_ = Array{};
    if (Array* a = asArray()) a->push_back(std::move(value));
}

size_t Value::count() const {
    if (const Array* a = asArray()) return a->size();
    if (const Dictionary* d = asDictionary()) return d->size();
    return 0;
}

size_t Value::utf16Length() const {
    const std::string* s = asString();
    // The qualifier is needed: inside the class, the member of the same name hides the free
    // function.
    return s ? platform::utf16Length(*s) : 0;
}

// Only numbers of two different kinds need the special cases; everything else ends in the
// variant's own comparison, which is false for different alternatives. Arrays and dictionaries
// compare their elements through this operator again, so [1] equals [1.0], and an array holding
// NaN does not equal itself.
bool Value::operator==(const Value& other) const {
    const Type a = type();
    const Type b = other.type();
    const bool aNumeric = isNumber() && a != Type::Bool;
    const bool bNumeric = other.isNumber() && b != Type::Bool;
    // Numbers of different kinds are equal when they denote the same number, as NSNumber's
    // isEqual; booleans only equal booleans.
    if (aNumeric && bNumeric && a != b) {
        auto asDouble = [](const Value& v) {
            return v.type() == Type::Float ? static_cast<double>(std::get<float>(v.v_))
                                           : std::get<double>(v.v_);
        };
        const bool aFloating = a == Type::Float || a == Type::Double;
        const bool bFloating = b == Type::Float || b == Type::Double;
        if (aFloating && bFloating) return asDouble(*this) == asDouble(other);
        // These two names are meaningful only when exactly one side is floating. The Int against
        // UInt case must return before they are used, since asDouble would throw on an integer.
        const Value& integer = aFloating ? other : *this;
        const Value& floating = aFloating ? *this : other;
        if (!aFloating && !bFloating) {
            // Int against UInt.
            const int64_t i = a == Type::Int ? std::get<int64_t>(v_) : std::get<int64_t>(other.v_);
            const uint64_t u = a == Type::UInt ? std::get<uint64_t>(v_) : std::get<uint64_t>(other.v_);
            // The sign test comes first, because casting -1 would otherwise make it equal to
            // 18446744073709551615.
            return i >= 0 && static_cast<uint64_t>(i) == u;
        }
        if (integer.type() == Type::Int) return integerEqualsDouble(std::get<int64_t>(integer.v_), asDouble(floating));
        return unsignedEqualsDouble(std::get<uint64_t>(integer.v_), asDouble(floating));
    }
    return v_ == other.v_;
}

// Decodes one sequence per pass. E2 82 AC yields 0x20AC and counts one unit; F0 9F 98 80 yields
// 0x1F600, which needs a surrogate pair and counts two.
size_t utf16Length(std::string_view utf8) {
    size_t units = 0;
    size_t i = 0;
    const size_t n = utf8.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        size_t length = 0;
        uint32_t minimum = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++units;
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2, minimum = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, minimum = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, minimum = 0x10000, code = c & 0x07;
        }
        // A stray continuation byte or an impossible lead byte leaves length at 0. The bounds
        // check also keeps the loop below from reading past the end when a sequence is cut short.
        bool valid = length != 0 && i + length <= n;
        for (size_t k = 1; valid && k < length; ++k) {
            const auto cc = static_cast<unsigned char>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80) valid = false;
            code = (code << 6) | (cc & 0x3F);
        }
        // Rejects overlong forms, surrogates and codes past the Unicode range, even if the byte
        // pattern fits. C0 80 decodes to 0, below its minimum of 0x80.
        if (valid && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) valid = false;
        if (!valid) {
            ++units;  // one unit per bad byte
            // Advances by a single byte, not the announced length, so decoding resumes at the next
            // byte and valid text after a broken lead byte is still counted. C0 80 thus counts two
            // units.
            ++i;
            continue;
        }
        units += code >= 0x10000 ? 2 : 1;
        i += length;
    }
    return units;
}

}  // namespace platform
