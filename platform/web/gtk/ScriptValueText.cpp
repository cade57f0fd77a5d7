/*
 * Turns the text a script wrote for one value back into a Value, in a single forward pass.
 * readScriptValueText wraps the text in a Reader, whose readAll starts the recursive read; that
 * takes one tag character and leaves the rest to readText, readNumber or a deeper call of itself.
 * They share the cursor p_, which moves past what was accepted, so each step starts where the last
 * one stopped. A failure at any level returns false through all the levels above it and ends as an
 * empty optional, not as a partial value.
 */
#include "platform/web/gtk/ScriptValueText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "platform/web/gtk/JSCValueConversion.h"

namespace platform::web {

namespace {

// The time of an invalid date, as scripts write it.
constexpr std::string_view kInvalidTime = "NaN;";

// Reads the text written by the script; every read fails rather than run past the end.
class Reader {
public:
    explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    std::optional<Value> readAll() {
        Value value;
        // Text left over fails as well: `tt` reads as one true with a character to spare, so the
        // result is nothing.
        if (!read(value, 0) || p_ != end_) return std::nullopt;
        return value;
    }

private:
    bool read(Value& out, int depth) {
        // A value at depth kMaxDepth is still read, one level further fails; this bounds the
        // recursion whatever the text holds.
        if (p_ == end_ || depth > kMaxDepth) return false;
        switch (*p_++) {
            case 'n':
                out = Value();
                return true;
            case 't':
                out = Value(true);
                return true;
            case 'f':
                out = Value(false);
                return true;
            case 'd': {
                double number = 0;
                if (!readNumber(number)) return false;
                out = valueOfScriptNumber(number);
                return true;
            }
            case 'D': {
                // Tried before readNumber, which refuses NaN because it is not finite.
                if (skip(kInvalidTime)) {
                    out = Value();
                    return true;
                }
                double milliseconds = 0;
                if (!readNumber(milliseconds)) return false;
                // Scripts count in milliseconds: `D1500;` gives a date of 1.5.
                out = Value::date(milliseconds / 1000.0);
                return true;
            }
            case 's': {
                std::string text;
                if (!readText(text)) return false;
                out = Value(std::move(text));
                return true;
            }
            case '[': {
                Value::Array items;
                while (p_ != end_ && *p_ != ']') {
                    if (!read(items.emplace_back(), depth + 1)) return false;
                }
                // The loop also ends when the text runs out; only a bracket closes the array.
                if (p_ == end_) return false;
                ++p_;
                out = Value(std::move(items));
                return true;
            }
            case '{': {
                Value::Dictionary entries;
                while (p_ != end_ && *p_ != '}') {
                    std::string key;
                    if (!readText(key)) return false;
                    Value item;
                    if (!read(item, depth + 1)) return false;
                    entries.emplace(std::move(key), std::move(item));
                }
                if (p_ == end_) return false;
                ++p_;
                out = Value(std::move(entries));
                return true;
            }
            default:
                return false;
        }
    }

    // Up to the separator, which is consumed.
    bool readText(std::string& out) {
        // With nothing left the length is 0, so nothing is found and the read fails.
        const void* found = std::memchr(p_, kScriptValueTextSeparator, static_cast<size_t>(end_ - p_));
        if (!found) return false;
        const char* stop = static_cast<const char*>(found);
        out.assign(p_, stop);
        p_ = stop + 1;
        return true;
    }

    // A finite number up to `;`, which is consumed.
    bool readNumber(double& out) {
        auto [stop, error] = std::from_chars(p_, end_, out);
        // from_chars stops at the first character that is not part of the number: `12x;` yields 12
        // and fails on the `x`. `stop` is compared with end_ before it is read.
        if (error != std::errc() || !std::isfinite(out) || stop == end_ || *stop != ';') return false;
        p_ = stop + 1;
        return true;
    }

    bool skip(std::string_view expected) {
        // The length test keeps memcmp inside the text. On a mismatch p_ stays put, so the caller
        // can try another reading.
        if (static_cast<size_t>(end_ - p_) < expected.size() || std::memcmp(p_, expected.data(), expected.size()) != 0) {
            return false;
        }
        p_ += expected.size();
        return true;
    }

    // The next unread character. Both pointers look into the caller's text, which must outlive the
    // Reader.
    const char* p_;
    const char* end_;
};

}  // namespace

std::optional<Value> readScriptValueText(std::string_view text) { return Reader(text).readAll(); }

}  // namespace platform::web
