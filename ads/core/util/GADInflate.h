#pragma once
// Whole-buffer inflation of a raw DEFLATE stream (no zlib or gzip header). Inputs larger than
// kGADMaximumInflateInputLength are refused; every failure is reported as an error event and
// gives no result.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

inline constexpr size_t kGADMaximumInflateInputLength = 10485760;

std::optional<std::vector<uint8_t>> GADInflateData(const void* bytes, size_t length);
