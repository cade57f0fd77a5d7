// The audio sink list as another program prints it: every route is a non-empty name of at most
// 200 bytes without control characters, and there are at most 32 of them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ui/kit/AVRoutePickerView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string output(reinterpret_cast<const char*>(data), size);
    const auto routes = platform::AVRoutePickerView::parseSinkList(output);
    if (routes.size() > 32) std::abort();
    for (const std::string& route : routes) {
        if (route.empty() || route.size() > 200 || output.find(route) == std::string::npos) std::abort();
        for (unsigned char c : route)
            if (c < 0x20 || c == 0x7F) std::abort();
    }
    return 0;
}
