#pragma once
// A range of UTF-16 code units in a string, as the phone's string APIs count them.
// NSNotFound marks a location that does not exist (a capture group that took no part).

#include <cstddef>
#include <cstdint>
#include <limits>

namespace platform {

using NSUInteger = std::size_t;

inline constexpr NSUInteger NSNotFound = static_cast<NSUInteger>(std::numeric_limits<int64_t>::max());

struct NSRange {
    NSUInteger location = 0;
    NSUInteger length = 0;
    bool operator==(const NSRange&) const = default;
};

constexpr NSRange NSMakeRange(NSUInteger location, NSUInteger length) { return {location, length}; }
constexpr NSUInteger NSMaxRange(NSRange range) { return range.location + range.length; }
constexpr bool NSLocationInRange(NSUInteger location, NSRange range) {
    return location >= range.location && location - range.location < range.length;
}

}  // namespace platform
