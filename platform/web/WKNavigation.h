#pragma once
// One navigation of a web view, from the load call (or the page's own navigation) to its finish or
// failure. Delegate callbacks of the same navigation carry the same object.

#include <cstdint>

namespace platform {

class WKNavigation {
public:
    explicit WKNavigation(uint64_t identifier) : identifier_(identifier) {}
    uint64_t identifier() const { return identifier_; }

private:
    uint64_t identifier_;
};

}  // namespace platform
