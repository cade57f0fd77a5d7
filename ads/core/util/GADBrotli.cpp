#include "ads/core/util/GADBrotli.h"

#include "platform/util/Brotli.h"

std::optional<std::vector<uint8_t>> GADBrotliCompressString(std::string_view string) {
    if (string.empty()) return std::nullopt;
    auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(string.data()), string.size());
    return platform::brotliCompress(bytes, string.size());
}
