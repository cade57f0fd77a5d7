#pragma once
// The SDK's support directory: Application Support plus "ZuvedoRivudiVav", created with its
// intermediate directories. Failures are reported as error events and give no directory.

#include <optional>
#include <string>

#include "platform/foundation/Error.h"

inline constexpr const char* kGADSDKSupportDirectoryName = "ZuvedoRivudiVav";

std::optional<std::string> GADSDKSupportDirectoryURL();

// Caches plus "VoRov" plus the sub-path, created with its intermediate directories; none (with
// the error set when asked) on failure: internal error 22 "Failed to get cache directory path."
// without a Caches directory, else the file system's error.
std::optional<std::string> GADSDKCacheDirectoryURL(const std::string& subPath = {}, platform::Error* error = nullptr);
