#pragma once
// Points the main bundle at a fresh folder whose Info.plist holds the given JSON for the
// lifetime of the scope, then restores the previous bundle and removes the folder.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/Bundle.h"

namespace platform::testing {

class InfoPlistScope {
public:
    explicit InfoPlistScope(const std::string& json) : previous_(Bundle::main()->bundlePath()) {
        char pattern[] = "/tmp/sonvale-infoplist-XXXXXX";
        folder_ = mkdtemp(pattern);
        std::ofstream(folder_ / "Info.plist") << json;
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
