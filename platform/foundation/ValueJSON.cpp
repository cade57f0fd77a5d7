// JSON reading and writing of Value. Reading streams nlohmann's parser events straight into
// Values (no intermediate document), which also lets us bound the nesting depth.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/foundation/DataEncoding.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/JSONNesting.h"
#include "platform/foundation/Value.h"

namespace platform {

namespace {

// Both the builder below and jsonNestsTooDeeply use this limit, so they agree: 512 containers may
// be open at once and the 513th is refused. Change it for both together.
constexpr size_t kMaxDepth = 512;
constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
constexpr int64_t kPropertyListReadCorruptError = 3840;

// SAX handler for nlohmann's parser. Each open array or object is a Frame on stack_; a finished
// value goes into the top frame, or into result_ once no frame is open. Returning false from a
// callback stops the parse, which is how the handler's own limits end it.
class ValueBuilder {
public:
    using json = nlohmann::json;

    bool null() { return add(Value()); }
    bool boolean(bool b) { return add(Value(b)); }
    bool number_integer(json::number_integer_t i) { return add(Value(static_cast<int64_t>(i))); }
    bool number_unsigned(json::number_unsigned_t u) {
        // The parser reports non-negative integers here, so the ones that fit are stored signed
        // and 5 has the same type as -5. Only values above 9223372036854775807 stay unsigned.
        if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return add(Value(static_cast<int64_t>(u)));
        return add(Value(static_cast<uint64_t>(u)));
    }
    bool number_float(json::number_float_t d, const std::string&) {
        // JSON has no infinity or NaN, so such a number ends the parse instead of entering the
        // tree. Integers too wide for 64 bits are also delivered to this callback and become
        // doubles, losing digits.
        if (!std::isfinite(d)) return fail("Number wider than a double");
        return add(Value(static_cast<double>(d)));
    }
    bool string(std::string& s) { return add(Value(std::move(s))); }
    bool binary(json::binary_t&) { return fail("Unexpected binary value"); }
    bool start_object(std::size_t) {
        // The size is tested before the push, so it counts the containers already open around this
        // one.
        if (stack_.size() >= kMaxDepth) return fail("Too many nested arrays or dictionaries");
        stack_.push_back(Frame{Value(Value::Dictionary{}), {}});
        return true;
    }
    // The key waits in the object's own frame until its value is complete. A nested container
    // pushes a separate frame, so the outer key survives until close() hands the container back.
    bool key(std::string& k) {
        stack_.back().key = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) {
        if (stack_.size() >= kMaxDepth) return fail("Too many nested arrays or dictionaries");
        stack_.push_back(Frame{Value(Value::Array{}), {}});
        return true;
    }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        message_ = ex.what();
        position_ = position;
        return false;
    }

    // Moves the root out, so call it once, and only after a parse that succeeded.
    Value takeResult() { return std::move(result_); }
    const std::string& message() const { return message_; }
    size_t position() const { return position_; }

private:
    struct Frame {
        Value container;
        // Name of the member whose value is still to come; stays empty for arrays.
        std::string key;
    };

    // Returns false so that a callback can record the reason and stop the parser in one statement.
    bool fail(std::string message) {
        message_ = std::move(message);
        return false;
    }

    // Takes every finished value, scalar or container. With no open frame the value is the
    // document's root.
    bool add(Value v) {
        if (stack_.empty()) {
            result_ = std::move(v);
            return true;
        }
        Frame& top = stack_.back();
        if (auto* array = top.container.asArray()) {
            array->push_back(std::move(v));
        } else if (auto* dict = top.container.asDictionary()) {
            // Later duplicates replace earlier ones.
            dict->insert_or_assign(std::move(top.key), std::move(v));
            top.key.clear();
        }
        return true;
    }

    // The container is moved out and its frame popped before add() runs, because add() writes to
    // whatever frame is on top. For [[1]] the inner array is popped first and so lands in the
    // outer one; closing the outer one then leaves the stack empty and sets result_.
    bool close() {
        Value done = std::move(stack_.back().container);
        stack_.pop_back();
        return add(std::move(done));
    }

    std::vector<Frame> stack_;
    Value result_;
    std::string message_;
    size_t position_ = 0;
};

enum class WriteMode { JSON, Description };

// Writes the low eight bits as two digits, keeping the leading zero: 10 gives 0a.
void appendHexByte(std::string& out, unsigned v) {
    static constexpr char digits[] = "0123456789abcdef";
    out += digits[(v >> 4) & 0xF];
    out += digits[v & 0xF];
}

// Writes a JSON string literal. Control characters are escaped; invalid UTF-8 bytes become
// U+FFFD so that the output is always valid JSON.
void appendQuoted(std::string& out, std::string_view s) {
    out += '"';
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default:
                    // JSON forbids raw control characters in strings. Those without a short escape
                    // take the four-digit form, so byte 0x01 ends in 0001.
                    if (c < 0x20) {
                        out += "\\u00";
                        appendHexByte(out, c);
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        // The high bits of the lead byte give the sequence length. A stray continuation byte such
        // as 0x80 matches no pattern and gets 0, which marks it invalid.
        size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        bool valid = length != 0 && i + length <= s.size();
        // Keeps the payload bits of the lead byte; each continuation byte then adds six. E2 82 AC
        // goes 0x2, 0x82, 0x20AC.
        uint32_t code = length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; valid && k < length; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) valid = false;
            code = (code << 6) | (cc & 0x3F);
        }
        if (valid) {
            // The smallest code point that needs this many bytes. It rejects overlong forms such
            // as C0 80, which would decode to 0; the next test also rejects surrogates and values
            // past U+10FFFF.
            const uint32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
            if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) valid = false;
        }
        if (!valid) {
            out += "\xEF\xBF\xBD";
            // Skips one byte only, so the bytes after a broken lead are examined again: C3 41
            // gives U+FFFD followed by A.
            ++i;
            continue;
        }
        out.append(s.substr(i, length));
        i += length;
    }
    out += '"';
}

// std::to_chars without a precision gives the shortest text that reads back as the same F, and
// ignores the locale, so the decimal separator is always a point.
template <typename F>
void appendShortest(std::string& out, F number) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    if (ec != std::errc()) {
        out += "null";
        return;
    }
    out.append(buffer, end);
}

void appendFloating(std::string& out, double d, bool isFloat, WriteMode mode) {
    // JSON has no spelling for these values, so JSON output falls back to null while a description
    // names them.
    if (!std::isfinite(d)) {
        if (mode == WriteMode::Description) {
            out += std::isnan(d) ? "nan" : (d < 0 ? "-inf" : "inf");
        } else {
            out += "null";
        }
        return;
    }
    // Narrowing back to float first matters for the shortest form: 0.1f prints as 0.1, but as a
    // double it would print as 0.10000000149011612.
    if (isFloat) {
        appendShortest(out, static_cast<float>(d));
    } else {
        appendShortest(out, d);
    }
}

void newline(std::string& out, bool pretty, int depth) {
    if (!pretty) return;
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

// Recurses once per nesting level. The depth argument only drives the indentation; nothing here
// limits it.
void write(std::string& out, const Value& v, bool pretty, int depth, WriteMode mode) {
    switch (v.type()) {
        case Value::Type::Null: out += "null"; break;
        case Value::Type::Bool: out += v.boolValue() ? "true" : "false"; break;
        case Value::Type::Int: out += std::to_string(v.integerValue()); break;
        case Value::Type::UInt: out += std::to_string(v.unsignedIntegerValue()); break;
        case Value::Type::Float: appendFloating(out, v.floatValue(), true, mode); break;
        case Value::Type::Double: appendFloating(out, v.doubleValue(), false, mode); break;
        case Value::Type::String: appendQuoted(out, *v.asString()); break;
        // JSON has no byte type, so data becomes a base64 string and fromJSON reads it back as a
        // string. Descriptions show hex between angle brackets instead.
        case Value::Type::Data:
            if (mode == WriteMode::Description) {
                out += '<';
                for (uint8_t b : *v.asData()) appendHexByte(out, b);
                out += '>';
            } else {
                out += '"';
                out += foundation_detail::encodeBase64(*v.asData());
                out += '"';
            }
            break;
        // In JSON a date is a bare number of seconds since 1970, so it reads back as a number.
        case Value::Type::Date:
            if (mode == WriteMode::Description) out += "date(";
            appendFloating(out, v.asDate()->secondsSince1970, false, mode);
            if (mode == WriteMode::Description) out += ')';
            break;
        case Value::Type::Array: {
            const auto& items = *v.asArray();
            out += '[';
            bool first = true;
            for (const Value& item : items) {
                if (!first) out += ',';
                first = false;
                newline(out, pretty, depth + 1);
                write(out, item, pretty, depth + 1, mode);
            }
            // The closing bracket gets its own line only when there were items, so an empty array
            // stays [] in pretty output too.
            if (!items.empty()) newline(out, pretty, depth);
            out += ']';
            break;
        }
        case Value::Type::Dictionary: {
            const auto& entries = *v.asDictionary();
            out += '{';
            bool first = true;
            for (const auto& [key, item] : entries) {
                if (!first) out += ',';
                first = false;
                newline(out, pretty, depth + 1);
                appendQuoted(out, key);
                out += pretty ? ": " : ":";
                write(out, item, pretty, depth + 1, mode);
            }
            if (!entries.empty()) newline(out, pretty, depth);
            out += '}';
            break;
        }
    }
}

}  // namespace

Result<Value> Value::fromJSON(std::string_view text) {
    ValueBuilder builder;
    bool ok = false;
    // An exception thrown during the parse ends in the same error result as a callback that
    // returned false.
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                       /*strict=*/true, /*ignore_comments=*/false);
    } catch (const std::exception& e) {
        ok = false;
    }
    if (ok) return builder.takeResult();
    Value::Dictionary info;
    info.emplace(kLocalizedDescriptionKey,
                 Value("The data couldn\u2019t be read because it isn\u2019t in the correct format."));
    // The message is empty when the parse ended without a callback recording a reason, as after an
    // exception.
    std::string debug = builder.message().empty() ? "Invalid JSON" : builder.message();
    info.emplace("NSDebugDescription", Value(std::move(debug)));
    return Error(kCocoaErrorDomain, kPropertyListReadCorruptError, std::move(info));
}

// Scans the text without building anything. It counts brackets outside strings, does not check
// that their kinds pair up, and says nothing about whether the text is valid JSON.
bool jsonNestsTooDeeply(std::string_view text) {
    size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is skipped whatever it is, so an escaped quote does
            // not end the string and brackets after it are still not counted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::string Value::toJSON(JSONStyle style) const {
    std::string out;
    write(out, *this, style == JSONStyle::Pretty, 0, WriteMode::JSON);
    return out;
}

// Uses the description mode, which is for reading by people: its data, dates and non-finite
// numbers are not valid JSON.
std::string Value::description() const {
    std::string out;
    write(out, *this, false, 0, WriteMode::Description);
    return out;
}

}  // namespace platform
