#pragma once
// Brotli encoding of request bodies in one call with a destination as large as the source:
// text whose encoded form does not fit (and the empty string) gives none.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

std::optional<std::vector<uint8_t>> GADBrotliCompressString(std::string_view string);
