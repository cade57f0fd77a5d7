/*
 * Converts station configurations between JSON text, generic values and the typed struct. decode()
 * checks the size, parses and hands over to fromValue(), which reads the keys one by one through
 * small helpers and stops at the first error. The helpers return an optional error and write the
 * result through a reference, while the public functions wrap either outcome in a Result.
 * toValue() goes the other way and writes the same keys that fromValue() reads.
 */
#include "app/config/RadioConfiguration.h"

namespace app {
namespace {

using platform::Error;
using platform::Result;
using platform::Value;

// The decoding errors a standard JSON decoder reports (Cocoa's coder error codes).
constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
// Used for a required key that is absent or null.
constexpr int64_t kCoderValueNotFound = 4865;
// Used when a value is present but has the wrong JSON type.
constexpr int64_t kCoderTypeMismatch = 4866;
// Used when the document as a whole is unusable: too large, not valid JSON, or with too many menu
// items.
constexpr int64_t kCoderReadCorrupt = 4864;

// The path names the offending key inside the message: a third menu item without a title ends in
// "because it is missing (menuItems[2].title)." For errors about the whole document the path is
// empty.
Error decodingError(int64_t code, const std::string& path, const std::string& what) {
    return Error::withDescription(kCocoaErrorDomain, code,
                                  "The data couldn’t be read because " + what + " (" + path + ").");
}

// Reads one key into `out`. Returns an error for a wrong type, or for a missing or null
// required key.
std::optional<Error> readString(const Value::Dictionary& object, const std::string& key, const std::string& path,
                                bool required, std::optional<std::string>& out) {
    // Null is treated exactly like an absent key: {"logoURL": null} leaves the optional empty,
    // while {"logoURL": 5} is a type error even though the key is optional.
    auto found = object.find(key);
    if (found == object.end() || found->second.isNull()) {
        if (required) return decodingError(kCoderValueNotFound, path + key, "it is missing");
        out.reset();
        return std::nullopt;
    }
    const std::string* text = found->second.asString();
    if (!text) return decodingError(kCoderTypeMismatch, path + key, "it isn’t in the correct format");
    out = *text;
    return std::nullopt;
}

std::optional<Error> readRequiredString(const Value::Dictionary& object, const std::string& key,
                                        const std::string& path, std::string& out) {
    std::optional<std::string> value;
    if (auto error = readString(object, key, path, true, value)) return error;
    // Dereferencing is valid because, with required set to true, readString() returns without an
    // error only after storing a string.
    out = std::move(*value);
    return std::nullopt;
}

// The caller passes the item's own path, such as "menuItems[2]", and the dot added here joins it
// to the key that failed.
Result<MenuItem> menuItemFromValue(const Value& value, const std::string& path) {
    const Value::Dictionary* object = value.asDictionary();
    if (!object) return decodingError(kCoderTypeMismatch, path, "it isn’t in the correct format");
    MenuItem item;
    if (auto error = readRequiredString(*object, "title", path + ".", item.title)) return *error;
    if (auto error = readString(*object, "url", path + ".", false, item.url)) return *error;
    if (auto error = readString(*object, "type", path + ".", false, item.type)) return *error;
    if (auto error = readString(*object, "icon", path + ".", false, item.icon)) return *error;
    return item;
}

// Absent members are left out instead of written as null; menuItemFromValue() would read both the
// same way.
Value menuItemToValue(const MenuItem& item) {
    Value::Dictionary object{{"title", Value(item.title)}};
    if (item.url) object["url"] = Value(*item.url);
    if (item.type) object["type"] = Value(*item.type);
    if (item.icon) object["icon"] = Value(*item.icon);
    return Value(std::move(object));
}

}  // namespace

// The host is inserted as given, without a check here. The menu items carry a title only, so their
// url, type and icon stay empty.
RadioConfiguration RadioConfiguration::builtInDefault(std::string_view streamingHost) {
    RadioConfiguration config;
    config.appTitle = "LUMO Live";
    config.stationName = "Quillmere Productions Radio";
    config.streamURL = "https://" + std::string(streamingHost) + kDefaultStreamPath;
    config.menuItems = {{"Inicio", {}, {}, {}}, {"Programación", {}, {}, {}}, {"Favoritos", {}, {}, {}}};
    return config;
}

Result<RadioConfiguration> RadioConfiguration::decode(std::string_view json) {
    // Tested before parsing, so an oversized text costs no parsing work. The limit itself is
    // allowed: 4 << 20 is 4194304 bytes, and one byte more is refused.
    if (json.size() > kMaxConfigurationBytes)
        return decodingError(kCoderReadCorrupt, "", "it is larger than a configuration document can be");
    auto document = Value::fromJSON(json);
    if (!document.ok()) return decodingError(kCoderReadCorrupt, "", "it isn’t valid JSON");
    return fromValue(*document);
}

Result<RadioConfiguration> RadioConfiguration::fromValue(const Value& document) {
    const Value::Dictionary* object = document.asDictionary();
    if (!object) return decodingError(kCoderTypeMismatch, "", "it isn’t in the correct format");

    // Filled locally and returned only at the end, so a failure halfway never exposes a partly
    // read configuration.
    RadioConfiguration config;
    if (auto error = readString(*object, "appTitle", "", false, config.appTitle)) return *error;
    if (auto error = readRequiredString(*object, "stationName", "", config.stationName)) return *error;
    if (auto error = readRequiredString(*object, "streamURL", "", config.streamURL)) return *error;
    if (auto error = readString(*object, "logoURL", "", false, config.logoURL)) return *error;
    if (auto error = readString(*object, "backgroundColor", "", false, config.backgroundColor)) return *error;
    if (auto error = readString(*object, "accentColor", "", false, config.accentColor)) return *error;
    if (auto error = readString(*object, "backgroundImageURL", "", false, config.backgroundImageURL)) return *error;

    if (auto blur = object->find("backgroundBlur"); blur != object->end() && !blur->second.isNull()) {
        // Any JSON number, integers included; booleans are not numbers here.
        if (!blur->second.isNumber() || blur->second.isBool())
            return decodingError(kCoderTypeMismatch, "backgroundBlur", "it isn’t in the correct format");
        // Stored as a double whichever way the number was written, so 8 and 8.0 give the same
        // blur. No range is enforced here.
        config.backgroundBlur = blur->second.doubleValue();
    }

    auto items = object->find("menuItems");
    // The key is required but the list may be empty: [] gives a configuration without menu items,
    // while a missing key or null is an error.
    if (items == object->end() || items->second.isNull())
        return decodingError(kCoderValueNotFound, "menuItems", "it is missing");
    const Value::Array* array = items->second.asArray();
    if (!array) return decodingError(kCoderTypeMismatch, "menuItems", "it isn’t in the correct format");
    // Checked before reserving and converting: 500 items pass, 501 are refused.
    if (array->size() > kMaxMenuItems)
        return decodingError(kCoderReadCorrupt, "menuItems", "it holds more items than a menu can");
    config.menuItems.reserve(array->size());
    for (size_t i = 0; i < array->size(); ++i) {
        auto item = menuItemFromValue((*array)[i], "menuItems[" + std::to_string(i) + "]");
        // One bad item rejects the whole document; it is not skipped.
        if (!item.ok()) return item.error();
        config.menuItems.push_back(std::move(*item));
    }
    return config;
}

Value RadioConfiguration::toValue() const {
    Value::Dictionary object{{"stationName", Value(stationName)}, {"streamURL", Value(streamURL)}};
    if (appTitle) object["appTitle"] = Value(*appTitle);
    if (logoURL) object["logoURL"] = Value(*logoURL);
    if (backgroundColor) object["backgroundColor"] = Value(*backgroundColor);
    if (accentColor) object["accentColor"] = Value(*accentColor);
    if (backgroundImageURL) object["backgroundImageURL"] = Value(*backgroundImageURL);
    if (backgroundBlur) object["backgroundBlur"] = Value(*backgroundBlur);
    Value::Array items;
    items.reserve(menuItems.size());
    for (const auto& item : menuItems) items.push_back(menuItemToValue(item));
    // Written even when the list is empty, because fromValue() refuses a document without this
    // key.
    object["menuItems"] = Value(std::move(items));
    return Value(std::move(object));
}

}  // namespace app
