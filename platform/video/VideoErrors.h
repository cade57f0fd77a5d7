#pragma once
// The errors the video classes report, in the media framework's domain and codes.

#include <cstdint>
#include <string>

#include "platform/foundation/Error.h"

namespace platform::video {

inline constexpr const char* AVFoundationErrorDomain = "AVFoundationErrorDomain";
inline constexpr int64_t AVErrorUnknown = -11800;
inline constexpr int64_t AVErrorDecodeFailed = -11821;
inline constexpr int64_t AVErrorFileFormatNotRecognized = -11828;
inline constexpr int64_t AVErrorContentIsUnavailable = -11863;

// An error of that domain and code with the description, and `underlying` (when given) as its
// underlying error.
Error videoError(int64_t code, const std::string& description, const Error* underlying = nullptr);

}  // namespace platform::video
