#pragma once
// A bundle: a folder with an "Info.plist" (a JSON object), resources, and localized string
// tables at "<lang>.lproj/<Table>.strings.json" (JSON objects of strings).
//
// The main bundle is the folder named by setMainBundlePath(), else the environment variable
// SONVALE_BUNDLE, else "<folder of the executable>/bundle". A Bundle is immutable once made
// (string tables are loaded lazily under a lock), so it may be used from any thread.
//
// Resource lookup: the folder itself (or its subdirectory) first, then the ".lproj" folders of
// the preferred languages, then "Base.lproj". Localized strings: the first preferred language
// whose table has the key, then the development region (CFBundleDevelopmentRegion, else "en"),
// then `value` when not empty, else the key itself. A language "pt-BR" also tries "pt".

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform {

class Bundle {
public:
    static constexpr const char* kInfoPlistName = "Info.plist";
    static constexpr const char* kDefaultStringsTable = "Localizable";

    // Reads "<path>/Info.plist"; a missing or malformed one gives an empty info dictionary
    // (logged).
    explicit Bundle(std::string path);

    static std::shared_ptr<Bundle> main();
    static void setMainBundlePath(std::string path);

    // Process-wide language preference, most preferred first (default: "en").
    static void setPreferredLanguages(std::vector<std::string> languages);
    static std::vector<std::string> preferredLanguages();

    const std::string& bundlePath() const { return path_; }
    const Value::Dictionary& infoDictionary() const { return info_; }
    // Points into this bundle: keep the bundle (e.g. the shared_ptr from main()) while using it.
    const Value* objectForInfoDictionaryKey(std::string_view key) const;
    // CFBundleIdentifier, or "" when absent.
    std::string bundleIdentifier() const;

    // `type` with or without its dot; empty when `name` already carries its extension. Names
    // with ".." components are refused.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type,
                                               std::string_view subdirectory = {}) const;
    // The same resource as a "file://" URL string (percent-encoded path).
    std::optional<std::string> URLForResource(std::string_view name, std::string_view type,
                                              std::string_view subdirectory = {}) const;

    std::string localizedString(std::string_view key, std::string_view value = {},
                                std::string_view table = {}) const;

private:
    const Value::Dictionary* stringTable(const std::string& language, const std::string& table) const;

    std::string path_;
    Value::Dictionary info_;
    mutable std::mutex tablesMutex_;
    mutable std::map<std::string, std::optional<Value::Dictionary>> tables_;
};

}  // namespace platform
