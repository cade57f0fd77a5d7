#pragma once
// The benchmarks' HTTP server on 127.0.0.1: GET /small answers 64 bytes, GET /large 50 MB, both
// with Content-Length and keep-alive, each from one copy made at start, so that the server's
// share of a pair's cost is as small as it can be and the same on both sides.

#include <cstddef>
#include <string>

namespace bench {

constexpr size_t kSmallBody = 64;
constexpr size_t kLargeBody = 50u << 20;

// Started on first use, served until the process ends. "http://127.0.0.1:N".
const std::string& loopbackBaseURL();

}  // namespace bench
