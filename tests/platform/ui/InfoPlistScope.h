#pragma once
// Points the main bundle at a fresh folder whose Info.plist holds the given JSON for the
// lifetime of the scope, then restores the previous bundle and removes the folder. The bundle's
// identity ("CFBundle..." keys) is kept unless given: it is still the same application, and a
// process-wide object first made inside the scope reads its name and version from it.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace platform::testing {

class InfoPlistScope {
public:
    explicit InfoPlistScope(const std::string& json) : previous_(Bundle::main()->bundlePath()) {
        char pattern[] = "/tmp/sonvale-infoplist-XXXXXX";
        folder_ = mkdtemp(pattern);
        auto info = Value::fromJSON(json);
        if (info && info->isDictionary()) {
            for (const auto& [key, value] : Bundle::main()->infoDictionary())
                if (key.rfind("CFBundle", 0) == 0) info->asDictionary()->try_emplace(key, value);
            std::ofstream(folder_ / "Info.plist") << info->toJSON();
        } else {
            std::ofstream(folder_ / "Info.plist") << json;
        }
        Bundle::setMainBundlePath(folder_.string());
    }
    ~InfoPlistScope() {
        Bundle::setMainBundlePath(previous_);
        std::filesystem::remove_all(folder_);
    }
    InfoPlistScope(const InfoPlistScope&) = delete;
    InfoPlistScope& operator=(const InfoPlistScope&) = delete;

private:
    std::string previous_;
    std::filesystem::path folder_;
};

}  // namespace platform::testing
