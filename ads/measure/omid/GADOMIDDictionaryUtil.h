#pragma once
// The view-state and JSON helpers of the library. JSON text for the scripts: equal trees always
// give equal text (keys sorted, numbers in their shortest exact form), because state publishing
// compares texts to find changes.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/util/Geometry.h"

class GADOMIDFriendlyObstruction;

class GADOMIDDictionaryUtil {
public:
    // Compact text of an array or dictionary made only of JSON values; nullopt for anything
    // else (a bare scalar, data, a date, a number that is not finite).
    static std::optional<std::string> stringFromJSON(const platform::Value& value);
    // The dictionary in UTF-8 JSON text; nullopt for malformed text or another top level.
    static std::optional<platform::Value> stringToJSON(std::string_view text);

    // View-state nodes: {"x", "y", "width", "height", "clipsToBounds"} and what a walk adds.
    static platform::Value stateWithFrame(const platform::CGRect& frame, bool clipsToBounds);
    // Appends to "childViews", made on first use.
    static void addChildState(platform::Value& state, platform::Value child);
    static void addSessionId(platform::Value& state, const std::string& adSessionId);
    static void addNotVisibleReason(platform::Value& state, const char* reason);
    static void addOutputDeviceStatus(platform::Value& state, unsigned status);
    // The obstruction's class, purpose and reason (when it has one), and the sessions that
    // registered it, sorted.
    static void addObstructionInfo(platform::Value& state, const GADOMIDFriendlyObstruction& obstruction,
                                   const std::set<std::string>& adSessionIds);
};
