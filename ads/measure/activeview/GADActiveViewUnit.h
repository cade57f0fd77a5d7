#pragma once
// The JSON "unit" that describes one ad to Active View: its boxes, visibility, format, audio and
// screen, with its keys kept in the order they were set (the page reads them in that order).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/util/Geometry.h"

class GADActiveViewUnit {
public:
    void set(std::string key, platform::Value value);
    const platform::Value* find(std::string_view key) const;
    const std::vector<std::pair<std::string, platform::Value>>& entries() const { return entries_; }
    // The unit as a dictionary (key order lost), for script calls that take a value.
    platform::Value::Dictionary dictionary() const;
    // JSON text of {"units": [unit]} with the unit's keys in order; none, with the error, when a
    // value cannot be written as JSON.
    std::optional<std::string> unitsJSONString(platform::Error* error = nullptr) const;

private:
    std::vector<std::pair<std::string, platform::Value>> entries_;
};

// {"top": minimum y, "bottom": maximum y, "left": minimum x, "right": maximum x}.
platform::Value::Dictionary GADActiveViewBox(const platform::CGRect& rect);
// The rectangle of a {"x", "y", "width", "height"} dictionary; the zero rectangle when missing.
platform::CGRect GADActiveViewRectFromValue(const platform::Value* value);

struct GADActiveViewUnitFacts {
    bool unloaded = false;
    std::string adFormat;
    const platform::Value::Dictionary* activeViewConfiguration = nullptr;  // null: none
    std::string hashCode;
    bool appMuted = false;
    float appVolume = 1;
    bool analyticsLoggingEnabled = false;
    const GADActiveViewUnit* mainThreadParameters = nullptr;  // merged in last, in order
};

// The unit of a viewability dictionary ("scrollable_containers_bounds", "view_bounds",
// "view_visible_bounds", "window_bounds", "view_is_subview_visible_window", "visible").
GADActiveViewUnit GADActiveViewUnitWithViewability(const platform::Value::Dictionary& viewability,
                                                   const GADActiveViewUnitFacts& facts);
// {"scrollableContainerBoxes", "adBox"} of a scroll notice's user info.
GADActiveViewUnit GADActiveViewScrollUnit(const platform::Value::Dictionary& scrollInfo);
