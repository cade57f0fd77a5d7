/*
 * Builds folders below the platform's caches directory and creates or deletes files in them. Every
 * folder path comes from GADSDKCacheDirectoryURL, which makes the folder before returning its URL,
 * so callers need no separate set-up step. Failures come back as nullopt or false, with details in
 * the optional error, except in GADRemoveSDKCacheDirectory, which logs them. The file counter is
 * the only state shared between calls.
 */
#include "ads/core/cache/GADCacheDirectories.h"

#include <atomic>
#include <filesystem>
#include <fstream>

#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "platform/foundation/FileLocations.h"

namespace {

constexpr const char* kFileErrorDomain = "NSCocoaErrorDomain";

// Starts again at 0 in each process, so a name from an earlier run can recur; the rename in
// GADCreatePrecacheFile then replaces that file with an empty one.
std::atomic<long> gPrecacheFileCounter{0};

// The size test comes first because the unsigned subtraction would wrap for text shorter than five
// characters. No dot is required: "precache_0.cache" and "mycache" both pass.
bool endsWithCache(const std::string& text) {
    constexpr std::string_view suffix = "cache";
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Lets callers pass null when they don't want the details.
void setError(platform::Error* out, platform::Error error) {
    if (out) *out = std::move(error);
}

}  // namespace

std::optional<platform::URL> GADSDKCacheDirectoryURL(const std::optional<std::string>& subPath, platform::Error* error) {
    const std::string caches = platform::FileLocations::cachesDirectory();
    if (caches.empty()) {
        setError(error, GADInternalErrorWithCode(GADInternalErrorGeneral, "Failed to get cache directory path."));
        return std::nullopt;
    }
    std::filesystem::path path = std::filesystem::path(caches) / kGADSDKCacheDirectoryName;
    if (subPath) path /= *subPath;
    std::error_code code;
    // The result is judged by the code, not the return value, which is false when the folder
    // already exists.
    std::filesystem::create_directories(path, code);
    if (code) {
        setError(error, platform::Error::withDescription(kFileErrorDomain, 513, code.message()));
        return std::nullopt;
    }
    return platform::URL::fileURLWithPath(path.string());
}

std::optional<platform::URL> GADPrecacheDirectoryURL(platform::Error* error) {
    return GADSDKCacheDirectoryURL(std::string(kGADPrecacheDirectoryName), error);
}

std::optional<platform::URL> GADCreatePrecacheFile(platform::Error* error) {
    auto directory = GADPrecacheDirectoryURL(error);
    if (!directory) return std::nullopt;
    // fetch_add returns the value before the increment, so the first file is "precache_0.cache"
    // and concurrent callers get different numbers. A failed creation still uses up its number.
    const long number = gPrecacheFileCounter.fetch_add(1);
    const std::string name = GADStringWithFormat("precache_%ld.cache", number);
    const std::filesystem::path path = std::filesystem::path(directory->path()) / name;
    // Written beside and renamed into place, so a reader never sees a half-made file.
    const std::filesystem::path temporary = path.string() + ".tmp";
    // The unnamed stream is destroyed at the end of this statement, so the file is closed before
    // it is renamed.
    bool written = static_cast<bool>(std::ofstream(temporary, std::ios::trunc | std::ios::binary));
    std::error_code code;
    if (written) std::filesystem::rename(temporary, path, code);
    // Both tests are needed: if the file could not be opened, the rename is skipped and the code
    // still reads as success.
    if (!written || code) {
        std::filesystem::remove(temporary, code);
        setError(error, GADInternalErrorWithCode(9, GADStringWithFormat("Fail to create file with empty content at URL %@",
                                                                        path.string())));
        return std::nullopt;
    }
    return platform::URL::fileURLWithPath(path.string());
}

bool GADRemoveCacheFile(const platform::URL& fileURL, platform::Error* error) {
    if (!fileURL.isFileURL()) {
        setError(error, GADInternalErrorWithCode(
                            8, GADStringWithFormat("Can't delete file. Invalid file URL. File: %@", fileURL.absoluteString())));
        return false;
    }
    if (!endsWithCache(fileURL.absoluteString())) {
        setError(error, GADInternalErrorWithCode(8, GADStringWithFormat(
                                                        "Invalid cache file. Cache file extension doesn't match. File %@",
                                                        fileURL.absoluteString())));
        return false;
    }
    std::error_code code;
    std::filesystem::remove(fileURL.path(), code);
    // Deleting the same URL twice succeeds both times. The removal is not recursive, so a folder
    // that still has content fails here.
    if (code && code != std::errc::no_such_file_or_directory) {
        setError(error, platform::Error::withDescription(kFileErrorDomain, 513, code.message()));
        return false;
    }
    return true;
}

void GADRemoveSDKCacheDirectory(const std::string& subPath) {
    platform::Error error;
    // Creates the folder if it was missing, so the removal below also works on a first run. Only
    // the subfolder goes; its parent stays.
    std::optional<platform::URL> directory = GADSDKCacheDirectoryURL(subPath, &error);
    if (!directory) {
        GADLogErrorEventWithFormat(nullptr, "%@", error.localizedDescription());
        return;
    }
    std::error_code removal;
    std::filesystem::remove_all(directory->path(), removal);
    if (removal) GADLogErrorEventWithFormat(nullptr, "Fail to cleanup precache cache directory. %@", removal.message());
}
