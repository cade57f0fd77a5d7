/*
 * Converts value trees to JSON text and back, and builds the view-state dictionaries that such
 * text can carry. A node starts in stateWithFrame, the other add helpers write further keys into
 * it in place, and addChildState nests a finished node under its parent. Serialising first walks
 * the whole tree for values JSON cannot hold, so a refusal comes before any text is made.
 */
#include "ads/measure/omid/GADOMIDDictionaryUtil.h"

#include <cmath>

#include "ads/measure/omid/GADOMIDFriendlyObstruction.h"
#include "platform/foundation/Error.h"

namespace {

// Recurses into containers, so one bad leaf rejects the whole tree: [1, [NaN]] fails at the inner
// item. Empty arrays and dictionaries pass.
bool isJSONValue(const platform::Value& value) {
    using Type = platform::Value::Type;
    switch (value.type()) {
        case Type::Null:
        case Type::Bool:
        case Type::Int:
        case Type::UInt:
        case Type::String: return true;
        // JSON has no way to write NaN or infinity.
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
    // The parse result must be tested before it is dereferenced for the type check.
    if (!parsed || !parsed->isDictionary()) return std::nullopt;
    return std::move(parsed.value());
}

platform::Value GADOMIDDictionaryUtil::stateWithFrame(const platform::CGRect& frame, bool clipsToBounds) {
    return platform::Value::dictionary({{"x", frame.origin.x},
                                        {"y", frame.origin.y},
                                        {"width", frame.size.width},
                                        {"height", frame.size.height},
                                        {"clipsToBounds", clipsToBounds}});
}

void GADOMIDDictionaryUtil::addChildState(platform::Value& state, platform::Value child) {
    platform::Value* children = state.find("childViews");
    // A missing list is created and then looked up again, because the first lookup gave only a
    // null pointer.
    if (!children) {
        state.set("childViews", platform::Value::array());
        children = state.find("childViews");
    }
    // The child is moved into the tree, so its own keys and children must be added before this
    // call.
    children->push(std::move(child));
}

void GADOMIDDictionaryUtil::addSessionId(platform::Value& state, const std::string& adSessionId) {
    state.set("adSessionId", adSessionId);
}

void GADOMIDDictionaryUtil::addNotVisibleReason(platform::Value& state, const char* reason) {
    if (reason) state.set("notVisibleReason", reason);
}

void GADOMIDDictionaryUtil::addOutputDeviceStatus(platform::Value& state, unsigned status) {
    // Stored as a number, not a boolean: status 1 gives 1, while 0, 2 or any other status gives 0.
    state.set("noOutputDevice", status == 1 ? 1 : 0);
}

void GADOMIDDictionaryUtil::addObstructionInfo(platform::Value& state, const GADOMIDFriendlyObstruction& obstruction,
                                              const std::set<std::string>& adSessionIds) {
    // The set iterates in sorted order, so the same sessions give the same array whatever order
    // they came in. An empty set still writes an empty array.
    platform::Value identifiers = platform::Value::array();
    for (const std::string& identifier : adSessionIds) identifiers.push(identifier);
    state.set("isFriendlyObstructionFor", std::move(identifiers));
    state.set("friendlyObstructionClass", obstruction.obstructionViewClass());
    // A purpose outside the four known values has no text, and its key is then left out.
    if (const char* purpose = GADOMIDFriendlyObstructionPurposeString(obstruction.purpose()))
        state.set("friendlyObstructionPurpose", purpose);
    if (obstruction.detailedReason()) state.set("friendlyObstructionReason", *obstruction.detailedReason());
}
