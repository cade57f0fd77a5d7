/*
 * Turns a Value into the text of one JavaScript expression, calling itself for the items of arrays
 * and dictionaries and joining their texts with commas. Data found at whatever depth makes the
 * whole result nullopt, so a caller gets a complete expression or none.
 */
#include "platform/web/gtk/JavaScriptLiteral.h"

#include <charconv>
#include <cmath>

namespace platform::web {

namespace {

std::string doubleLiteral(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, res.ptr);
}

}  // namespace

std::optional<std::string> javaScriptLiteral(const Value& value) {
    switch (value.type()) {
        case Value::Type::Null:
            return "null";
        case Value::Type::Bool:
            return value.boolValue() ? "true" : "false";
        case Value::Type::Int:
            // Integers are written with all their digits; the page rounds them if they exceed what
            // a double holds.
            return std::to_string(value.integerValue());
        case Value::Type::UInt:
            return std::to_string(value.unsignedIntegerValue());
        case Value::Type::Float:
        case Value::Type::Double:
            return doubleLiteral(value.doubleValue());
        case Value::Type::String:
            return value.toJSON();
        case Value::Type::Data:
            return std::nullopt;
        case Value::Type::Date:
            // Seconds become the milliseconds that Date takes: 1.5 gives new Date(1500).
            return "new Date(" + doubleLiteral(value.asDate()->secondsSince1970 * 1000.0) + ")";
        case Value::Type::Array: {
            std::string out = "[";
            bool first = true;
            for (const auto& item : *value.asArray()) {
                auto literal = javaScriptLiteral(item);
                if (!literal) return std::nullopt;
                if (!first) out += ",";
                first = false;
                out += *literal;
            }
            return out + "]";
        }
        case Value::Type::Dictionary: {
            std::string out = "{";
            bool first = true;
            for (const auto& [key, item] : *value.asDictionary()) {
                auto literal = javaScriptLiteral(item);
                if (!literal) return std::nullopt;
                if (!first) out += ",";
                first = false;
                // The key is quoted as a JSON string, so one that is no identifier, such as a-b,
                // still works as a property name.
                out += Value(key).toJSON() + ":" + *literal;
            }
            return out + "}";
        }
    }
    return std::nullopt;
}

}  // namespace platform::web
