#pragma once
// The dynamic value of the property-list world (NSString, NSNumber, NSArray, NSDictionary,
// NSData, NSDate, NSNull): one type with class checks, typed accessors following Foundation's
// conversions, and JSON reading and writing.
//
// Numbers keep their kind: a boolean, a signed or unsigned 64-bit integer, a float or a double.
// Dictionary keys are strings and iterate in sorted (byte-wise) order. Strings are UTF-8; their
// length as the phone counts it (UTF-16 code units) is utf16Length().

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class Error;
template <typename T>
class Result;

class Value {
public:
    enum class Type { Null, Bool, Int, UInt, Float, Double, String, Data, Date, Array, Dictionary };

    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value, std::less<>>;
    using Data = std::vector<uint8_t>;
    struct Date {
        double secondsSince1970 = 0;
        bool operator==(const Date&) const = default;
    };

    Value() = default;  // null
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<int64_t>(i)) {}
    Value(long i) : v_(static_cast<int64_t>(i)) {}
    Value(long long i) : v_(static_cast<int64_t>(i)) {}
    Value(unsigned i) : v_(static_cast<uint64_t>(i)) {}
    Value(unsigned long i) : v_(static_cast<uint64_t>(i)) {}
    Value(unsigned long long i) : v_(static_cast<uint64_t>(i)) {}
    Value(float f) : v_(f) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Date d) : v_(d) {}

    static Value array(std::initializer_list<Value> items = {});
    static Value dictionary(std::initializer_list<std::pair<const std::string, Value>> items = {});
    static Value data(Data bytes) { return Value(std::move(bytes)); }
    static Value date(double secondsSince1970) { return Value(Date{secondsSince1970}); }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    // Any number kind, booleans included (as NSNumber).
    bool isNumber() const;
    bool isInteger() const { return type() == Type::Int || type() == Type::UInt; }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Direct access; nullptr when the value is of another class.
    const std::string* asString() const { return std::get_if<std::string>(&v_); }
    const Array* asArray() const { return std::get_if<Array>(&v_); }
    Array* asArray() { return std::get_if<Array>(&v_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&v_); }
    Dictionary* asDictionary() { return std::get_if<Dictionary>(&v_); }
    const Data* asData() const { return std::get_if<Data>(&v_); }
    const Date* asDate() const { return std::get_if<Date>(&v_); }

    // Foundation's conversions, as `-[NSNumber integerValue]` / `-[NSString integerValue]` etc.
    // Numbers convert numerically (doubles truncate toward zero, saturating). Strings: leading
    // whitespace skipped, optional sign, decimal digits, the rest ignored; no digits gives 0.
    // boolValue of a string: true when, after whitespace and an optional sign or leading zeros,
    // it starts with Y, y, T, t or a digit 1-9. Other classes give 0 / false.
    int64_t integerValue() const;
    uint64_t unsignedIntegerValue() const;
    bool boolValue() const;
    double doubleValue() const;
    float floatValue() const;
    // NSNumber's stringValue for numbers ("1", "0.5", booleans "1"/"0"), the string itself for
    // strings, "" for anything else.
    std::string stringValue() const;

    // Dictionary lookup; nullptr when not a dictionary or no such key.
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    // Dictionary write: turns a null value into an empty dictionary first; no-op on other classes.
    void set(std::string key, Value value);
    bool erase(std::string_view key);
    // Array append: turns a null value into an empty array first; no-op on other classes.
    void push(Value value);
    // Count of an array or dictionary, 0 otherwise.
    size_t count() const;

    // UTF-16 code units of a string value (0 for other classes and invalid UTF-8 counts each
    // bad byte as one unit).
    size_t utf16Length() const;

    // JSON. Reading fails with an Error (domain "NSCocoaErrorDomain", code 3840, as Foundation)
    // on malformed input, never crashes; nesting deeper than 512 levels is refused. Integers that
    // fit int64 become Int, larger non-negative ones UInt, others Double.
    static Result<Value> fromJSON(std::string_view text);
    enum class JSONStyle { Compact, Pretty };
    // Writing: data and dates are not JSON (Foundation refuses them); here data is written as a
    // Base64 string and a date as its seconds since 1970. Non-finite doubles are written as null.
    // Numbers are written in their shortest exact form (a float as a float, so 0.1f gives "0.1");
    // dictionary keys in sorted order; invalid UTF-8 in strings becomes U+FFFD, so the output is
    // always valid JSON. Pretty output indents by two spaces.
    std::string toJSON(JSONStyle style = JSONStyle::Compact) const;

    // Deep equality. Numbers of different kinds are equal when they denote exactly the same
    // number (1 == 1.0 == 1u, 0.5f == 0.5, but 0.1f != 0.1), as NSNumber's isEqual; a boolean
    // only equals a boolean, so true != 1. NaN equals nothing.
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    // A short description for logs and test failures (JSON-like).
    std::string description() const;

private:
    std::variant<std::monostate, bool, int64_t, uint64_t, float, double, std::string, Data, Date,
                 Array, Dictionary>
        v_;
};

// UTF-16 length of UTF-8 text.
size_t utf16Length(std::string_view utf8);

}  // namespace platform
