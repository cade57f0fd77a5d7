#pragma once
// HTTP header fields: names compare case-insensitively (as HTTP and Foundation's header
// dictionaries do) and keep the spelling they were first stored with.

#include <map>
#include <string>
#include <string_view>

namespace platform {

struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

using HTTPHeaderFields = std::map<std::string, std::string, CaseInsensitiveLess>;

// The value of `name`, or nullptr.
const std::string* headerValue(const HTTPHeaderFields& fields, std::string_view name);

}  // namespace platform
