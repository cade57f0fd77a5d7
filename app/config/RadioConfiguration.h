#pragma once
// The station configuration: which station the application plays and how it looks. One JSON
// document format, shared by the bundle's "config.json" and the document fetched at start-up.
//
// Decoding is strict, as a standard JSON decoder is: a required key that is missing, null or of
// the wrong type, an optional key of the wrong type, or a menu item without a string title makes
// the whole document invalid. Unknown keys are ignored. URLs and colours are kept as written;
// each user checks them when it needs them. A document larger than kMaxConfigurationBytes, or
// with more than kMaxMenuItems menu items, is invalid too: it cannot be a station's.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace app {

// A configuration document is a few kilobytes, wherever it comes from (the bundle's file or the
// network); anything far larger is not one, and is refused before it is parsed.
inline constexpr size_t kMaxConfigurationBytes = 4 << 20;

// The menu is a handful of links in a sheet of half the screen's height. A few hundred rows is
// already more than anyone scrolls through, and each row is a view with an icon to look up, so
// a document with more is refused rather than built into a sheet.
inline constexpr size_t kMaxMenuItems = 500;

struct MenuItem {
    std::string title;
    std::optional<std::string> url;
    std::optional<std::string> type;
    std::optional<std::string> icon;

    bool operator==(const MenuItem&) const = default;
};

struct RadioConfiguration {
    std::optional<std::string> appTitle;
    std::string stationName;
    std::string streamURL;
    std::optional<std::string> logoURL;
    std::optional<std::string> backgroundColor;
    std::optional<std::string> accentColor;
    std::optional<std::string> backgroundImageURL;
    std::optional<double> backgroundBlur;
    std::vector<MenuItem> menuItems;

    bool operator==(const RadioConfiguration&) const = default;

    // The configuration every launch starts from; its stream is "https://<streamingHost>/live".
    static RadioConfiguration builtInDefault(std::string_view streamingHost);

    static platform::Result<RadioConfiguration> decode(std::string_view json);
    static platform::Result<RadioConfiguration> fromValue(const platform::Value& document);
    // Optional members are written only when present.
    platform::Value toValue() const;
};

// Where the built-in default's stream lives on the streaming host.
inline constexpr const char* kDefaultStreamPath = "/live";

}  // namespace app
