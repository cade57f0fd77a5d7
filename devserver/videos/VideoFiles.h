#pragma once
// The videos made for the devserver at build time, by name ("green" is green.mp4, "longgreen" longgreen.mp4).

#include <optional>
#include <string>
#include <string_view>

namespace devserver {

// The bytes of the named video; none for a name that is not one word of lower-case letters or
// names no video.
std::optional<std::string> videoFileBytes(std::string_view name);

}  // namespace devserver
