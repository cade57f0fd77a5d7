/*
 * Formats text in two stages. Each argument first becomes a GADFormatArgument holding its kind,
 * its text and, for numbers and pointers, a numeric form; a scanner then walks the format and
 * takes the form that the conversion letter asks for. Because the kind travels with the value, a
 * letter that disagrees with the argument's type converts the value instead of misreading it.
 */
#include "ads/core/logging/GADStringWithFormat.h"

#include <cstdio>

GADFormatArgument::GADFormatArgument(const platform::Value& v) : kind_(Kind::Text) {
    if (const std::string* s = v.asString()) {
        text_ = *s;
    } else if (v.isNull()) {
        text_ = "(null)";
    } else {
        text_ = v.description();
    }
    // A number keeps the description set above for "%@" and also gains a numeric kind, so "%d" or
    // "%f" need not parse the text.
    if (v.isNumber() && !v.isString()) {
        if (v.type() == platform::Value::Type::Double || v.type() == platform::Value::Type::Float) {
            kind_ = Kind::Double;
            double_ = v.doubleValue();
        } else if (v.type() == platform::Value::Type::UInt) {
            kind_ = Kind::Unsigned;
            unsigned_ = v.unsignedIntegerValue();
        } else {
            kind_ = Kind::Signed;
            signed_ = v.integerValue();
        }
    }
}

GADFormatArgument::GADFormatArgument(const platform::Value::Dictionary& d)
    : GADFormatArgument(platform::Value(d)) {}

GADFormatArgument::GADFormatArgument(const platform::Value::Array& a)
    : GADFormatArgument(platform::Value(a)) {}

GADFormatArgument::GADFormatArgument(const platform::Error& e) : kind_(Kind::Text) {
    text_ = "Error Domain=" + e.domain() + " Code=" + std::to_string(e.code()) + " \"" +
            e.localizedDescription() + "\"";
}

// The text has the six significant digits of "%g", so "%@" writes 1234567.0 as 1.23457e+06, while
// "%f" formats the full double_.
GADFormatArgument::GADFormatArgument(double d) : kind_(Kind::Double), double_(d) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", d);
    text_ = buffer;
}

// The address is kept in unsigned_, which lets the integer conversions print it as well as "%p".
GADFormatArgument::GADFormatArgument(const void* p) : kind_(Kind::Pointer) {
    unsigned_ = reinterpret_cast<uintptr_t>(p);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", p);
    text_ = buffer;
}

// Fractions are cut toward zero, so "%d" with 2.9 writes 2. Text is parsed through
// platform::Value.
int64_t GADFormatArgument::asSigned() const {
    switch (kind_) {
        case Kind::Signed: return signed_;
        case Kind::Unsigned:
        case Kind::Pointer: return static_cast<int64_t>(unsigned_);
        case Kind::Double: return static_cast<int64_t>(double_);
        case Kind::Text: return platform::Value(text_).integerValue();
    }
    return 0;
}

// Signed values pass through asSigned and wrap modulo 2^64: -1 becomes 18446744073709551615.
uint64_t GADFormatArgument::asUnsigned() const {
    switch (kind_) {
        case Kind::Unsigned:
        case Kind::Pointer: return unsigned_;
        default: return static_cast<uint64_t>(asSigned());
    }
}

double GADFormatArgument::asDouble() const {
    switch (kind_) {
        case Kind::Double: return double_;
        case Kind::Signed: return static_cast<double>(signed_);
        case Kind::Unsigned:
        case Kind::Pointer: return static_cast<double>(unsigned_);
        case Kind::Text: return platform::Value(text_).doubleValue();
    }
    return 0;
}

// `i` walks the format and `next` walks the arguments; they advance independently, since literal
// text and "%%" use no argument.
std::string GADStringWithFormatArguments(std::string_view format, const std::vector<GADFormatArgument>& args) {
    std::string out;
    out.reserve(format.size() + 32);
    size_t next = 0;
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        // A conversion: flags, width, precision and length modifiers, then the conversion letter.
        size_t start = i++;
        while (i < format.size() && std::string_view("-+ #0123456789.*").find(format[i]) != std::string_view::npos) ++i;
        std::string lengthModifier;
        while (i < format.size() && std::string_view("hlqjztL").find(format[i]) != std::string_view::npos) {
            lengthModifier += format[i];
            ++i;
        }
        // The format ended before a conversion letter, as in "50%", so the unfinished piece is
        // written as it stands.
        if (i >= format.size()) {
            out.append(format.substr(start));
            break;
        }
        char conversion = format[i++];
        // Keeps what lies between "%" and the length modifier. For "%-8.3ld" the scan consumed 7
        // characters; less the "%", the letter and the one-character modifier, 4 remain: "-8.3".
        std::string flags(format.substr(start + 1, i - start - 2 - lengthModifier.size()));
        if (flags.find('*') != std::string::npos) flags.clear();  // no variable widths
        // Past the last argument this is null, and the known conversions then write nothing.
        const GADFormatArgument* arg = next < args.size() ? &args[next] : nullptr;
        ++next;
        // Holds one converted number; snprintf cuts longer output to 127 characters.
        char buffer[128];
        switch (conversion) {
            case '@':
            case 's':
                // Appended without snprintf, so the text may be longer than the buffer, and width
                // and precision have no effect.
                if (arg) out += arg->description();
                break;
            case 'd':
            case 'i':
                if (arg) {
                    // The caller's length modifier is replaced by "ll" to match the 64-bit
                    // argument; "%d" and "%ld" both become "%lld". A mismatch here would be
                    // undefined behaviour.
                    std::snprintf(buffer, sizeof buffer, ("%" + flags + "lld").c_str(),
                                  static_cast<long long>(arg->asSigned()));
                    out += buffer;
                }
                break;
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                if (arg) {
                    std::snprintf(buffer, sizeof buffer, ("%" + flags + "ll" + conversion).c_str(),
                                  static_cast<unsigned long long>(arg->asUnsigned()));
                    out += buffer;
                }
                break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
                if (arg) {
                    std::snprintf(buffer, sizeof buffer, ("%" + flags + conversion).c_str(), arg->asDouble());
                    out += buffer;
                }
                break;
            case 'p':
                if (arg) out += arg->description();
                break;
            case 'c':
                if (arg) out += static_cast<char>(arg->asSigned());
                break;
            default:
                // An unknown letter is copied through and its argument is given back: "%y %d" with
                // 7 writes "%y 7".
                out.append(format.substr(start, i - start));
                --next;
                break;
        }
    }
    return out;
}
