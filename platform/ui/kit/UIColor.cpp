/*
 * Formats a colour as eight hex digits, clamping each component first: 0.5 becomes lround(127.5) =
 * 128, printed as 80.
 */
#include "platform/ui/kit/UIColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {

std::string UIColor::description() const {
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", byte(red), byte(green), byte(blue), byte(alpha));
    return buf;
}

}  // namespace platform
