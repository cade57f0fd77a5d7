#pragma once
// Base64 for the foundation layer's own needs (data inside JSON and stored defaults). Standard
// alphabet with padding; decoding refuses anything else (whitespace included).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation_detail {

std::string encodeBase64(const std::vector<uint8_t>& bytes);
std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text);

}  // namespace platform::foundation_detail
