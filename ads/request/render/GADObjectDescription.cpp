/*
 * Writes a value tree as indented text by recursion. GADObjectDescription lays out the containers
 * and passes strings and keys to stringDescription, which quotes and escapes them when needed.
 */
#include "ads/request/render/GADObjectDescription.h"

#include <cctype>

namespace {

// The level must not be negative, or the cast would ask for an enormous string.
std::string indentation(int level) { return std::string(static_cast<size_t>(level) * 4, ' '); }

bool needsQuotes(const std::string& text) {
    // Without quotes an empty string would leave no trace in the output.
    if (text.empty()) return true;
    // isalnum is undefined for negative values, hence the unsigned char for bytes above 127.
    for (unsigned char c : text) {
        if (!std::isalnum(c) && c != '_' && c != '$' && c != '.' && c != '/' && c != ':') return true;
    }
    return false;
}

std::string stringDescription(const std::string& text) {
    if (!needsQuotes(text)) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n') {
            quoted += "\\n";
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

}  // namespace

std::string GADObjectDescription(const platform::Value& value, int indentLevel) {
    switch (value.type()) {
        case platform::Value::Type::Null: return stringDescription("<null>");
        case platform::Value::Type::Bool: return value.boolValue() ? "1" : "0";
        case platform::Value::Type::String: return stringDescription(*value.asString());
        case platform::Value::Type::Dictionary: {
            std::string text = "{\n";
            // {"a": [1]} at level 0 puts "a = (" at four spaces, "1" at eight and ");" at four
            // again.
            for (const auto& [key, member] : *value.asDictionary()) {
                text += indentation(indentLevel + 1) + stringDescription(key) + " = " +
                        GADObjectDescription(member, indentLevel + 1) + ";\n";
            }
            return text + indentation(indentLevel) + "}";
        }
        case platform::Value::Type::Array: {
            const platform::Value::Array& items = *value.asArray();
            std::string text = "(\n";
            for (size_t i = 0; i < items.size(); ++i) {
                // Commas separate items, so the last has none, while each dictionary member ends
                // with a semicolon.
                text += indentation(indentLevel + 1) + GADObjectDescription(items[i], indentLevel + 1) +
                        (i + 1 < items.size() ? ",\n" : "\n");
            }
            return text + indentation(indentLevel) + ")";
        }
        default: return value.stringValue();
    }
}
