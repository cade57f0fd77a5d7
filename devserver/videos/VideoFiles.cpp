#include "devserver/videos/VideoFiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace devserver {

std::optional<std::string> videoFileBytes(std::string_view name) {
    // The name becomes a path: letters only keep it inside the folder.
    if (name.empty() || name.size() > 32 || !std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return std::nullopt;
    const std::filesystem::path file = std::filesystem::path(DEVSERVER_VIDEOS_DIR) / (std::string(name) + ".mp4");
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace devserver
