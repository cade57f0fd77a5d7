#pragma once
// The SDK's folders under the platform's Caches directory ("VoRov", with "CacheMonitor" for the
// SDK Core page's download cache and "Precache" for the native-ads subsystem), the precache
// files and the one way cache files are removed.
//
// Thread-safe: the precache counter is atomic; the folder functions may run on any thread.

#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/net/URL.h"

inline constexpr const char* kGADSDKCacheDirectoryName = "VoRov";
inline constexpr const char* kGADCacheMonitorDirectoryName = "CacheMonitor";
inline constexpr const char* kGADPrecacheDirectoryName = "Precache";

// Caches/VoRov, plus `subPath` when given, made with its intermediate folders.
std::optional<platform::URL> GADSDKCacheDirectoryURL(const std::optional<std::string>& subPath,
                                                     platform::Error* error = nullptr);
std::optional<platform::URL> GADPrecacheDirectoryURL(platform::Error* error = nullptr);
// A new empty "precache_<n>.cache" in the precache folder, n counting from 0 in the process.
std::optional<platform::URL> GADCreatePrecacheFile(platform::Error* error = nullptr);
// Removes Caches/VoRov/`subPath` with everything in it, reporting a failure as an error event
// (for folders whose files are of no use to a later run of the process).
void GADRemoveSDKCacheDirectory(const std::string& subPath);
// Removes a file URL whose text ends with "cache"; a missing file is no error.
bool GADRemoveCacheFile(const platform::URL& fileURL, platform::Error* error = nullptr);
