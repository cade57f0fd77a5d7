/*
 * Prepares one process for the ad benchmarks: directories and bundle come first, then the server,
 * and last the settings, which need the server's address.
 */
#include "AdsBenchEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "ads/core/settings/GADSettings.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLocations.h"

namespace adsbench {

devserver::DevServer& startDevserverEnvironment(const char* name) {
    // The process id keeps benchmarks running at the same time out of each other's directories.
    const auto root = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "data");
    std::filesystem::create_directories(root / "bundle");
    platform::FileLocations::setDataRoot((root / "data").string());
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // bundle path is set.
    std::ofstream(root / "bundle" / "Info.plist")
        << platform::Value::dictionary({{"CFBundleIdentifier", "com.sonvale.ads-bench"},
                                        {"GADApplicationIdentifier", "zv-app-pub-0000000000000000~0000000000"}})
               .toJSON();
    platform::Bundle::setMainBundlePath((root / "bundle").string());

    // Never deleted, so the returned reference stays valid through static destruction.
    static auto* server = new devserver::DevServer();
    if (!server->start()) std::abort();
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"allow_early_networking_before_init", platform::Value("1")},
         {"sc_html_url", platform::Value(server->baseURL() + "/mads/static/sdk/native/sdk-core-v40.html")}});
    GADSettings::sharedInstance()->flush();
    return *server;
}

}  // namespace adsbench
