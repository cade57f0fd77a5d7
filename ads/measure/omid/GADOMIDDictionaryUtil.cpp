#include "ads/measure/omid/GADOMIDDictionaryUtil.h"

#include <cmath>

#include "platform/foundation/Error.h"

namespace {

bool isJSONValue(const platform::Value& value) {
    using Type = platform::Value::Type;
    switch (value.type()) {
        case Type::Null:
        case Type::Bool:
        case Type::Int:
        case Type::UInt:
        case Type::String: return true;
        case Type::Float:
        case Type::Double: return std::isfinite(value.doubleValue());
        case Type::Data:
        case Type::Date: return false;
        case Type::Array:
            for (const platform::Value& item : *value.asArray())
                if (!isJSONValue(item)) return false;
            return true;
        case Type::Dictionary:
            for (const auto& [key, item] : *value.asDictionary())
                if (!isJSONValue(item)) return false;
            return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> GADOMIDDictionaryUtil::stringFromJSON(const platform::Value& value) {
    if (!value.isArray() && !value.isDictionary()) return std::nullopt;
    if (!isJSONValue(value)) return std::nullopt;
    return value.toJSON();
}

std::optional<platform::Value> GADOMIDDictionaryUtil::stringToJSON(std::string_view text) {
    platform::Result<platform::Value> parsed = platform::Value::fromJSON(text);
    if (!parsed || !parsed->isDictionary()) return std::nullopt;
    return std::move(parsed.value());
}
