/*
 * Builds the SDK's directories below the platform's support and caches folders and creates them on
 * demand. Both functions return a path only after finding a directory there, and may be called
 * repeatedly. They differ in reporting: the support directory logs an error event, while the cache
 * directory fills the caller's error and logs nothing.
 */
#include "ads/core/storage/GADSDKSupportDirectory.h"

#include <filesystem>
#include <system_error>

#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "platform/foundation/FileLocations.h"

std::optional<std::string> GADSDKSupportDirectoryURL() {
    std::error_code ec;
    std::string base = platform::FileLocations::applicationSupportDirectory();
    // The existence test comes first because create_directories also returns false when the
    // directory is already there. An empty base leaves the error code clear, which selects the "No
    // directory." text.
    if (base.empty() || (!std::filesystem::is_directory(base, ec) && !std::filesystem::create_directories(base, ec))) {
        GADLogErrorEventWithFormat(nullptr, "Couldn't locate application support directory. %@",
                                   ec ? ec.message() : std::string("No directory."));
        return std::nullopt;
    }
    std::filesystem::path directory = std::filesystem::path(base) / kGADSDKSupportDirectoryName;
    if (!std::filesystem::is_directory(directory, ec)) {
        std::filesystem::create_directories(directory, ec);
        // The second test catches a path that is still no directory although creation reported no
        // error.
        if (ec || !std::filesystem::is_directory(directory)) {
            GADLogErrorEventWithFormat(nullptr, "Failed to create Zuvedo Rivudi Vav SDK support directory. %@",
                                       ec ? ec.message() : std::string("Not a directory."));
            return std::nullopt;
        }
    }
    return directory.string();
}

std::optional<std::string> GADSDKCacheDirectoryURL(const std::string& subPath, platform::Error* error) {
    std::string caches = platform::FileLocations::cachesDirectory();
    if (caches.empty()) {
        if (error) *error = GADInternalErrorWithCode(GADInternalErrorGeneral, std::string("Failed to get cache directory path."));
        return std::nullopt;
    }
    std::filesystem::path directory = std::filesystem::path(caches) / "VoRov";
    // The sub-path must be relative: appending an absolute one would replace the whole path. "a/b"
    // gives "VoRov/a/b" below the caches folder.
    if (!subPath.empty()) directory /= subPath;
    std::error_code ec;
    // The return value is ignored, since it is false for an existing directory; the error code and
    // the test below decide.
    std::filesystem::create_directories(directory, ec);
    if (ec || !std::filesystem::is_directory(directory)) {
        if (error) {
            *error = platform::Error::withDescription("NSCocoaErrorDomain", ec ? ec.value() : 0,
                                                      ec ? ec.message() : std::string("Not a directory."));
        }
        return std::nullopt;
    }
    return directory.string();
}
