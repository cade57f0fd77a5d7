#pragma once
// The SDK's support directory: Application Support plus "ZuvedoRivudiVav", created with its
// intermediate directories. Failures are reported as error events and give no directory.

#include <optional>
#include <string>

inline constexpr const char* kGADSDKSupportDirectoryName = "ZuvedoRivudiVav";

std::optional<std::string> GADSDKSupportDirectoryURL();

// Caches plus "VoRov" plus the sub-path, created with its intermediate directories; none (with
// the error set when asked) on failure.
std::optional<std::string> GADSDKCacheDirectoryURL(const std::string& subPath = {}, std::string* error = nullptr);
