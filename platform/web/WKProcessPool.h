#pragma once
// A process pool. As on the phone, every web view has a web content process of its own whatever
// pool its configuration names, unless its configuration names a process group (see
// gtk/WebEngine.h); the pool object is kept so that configurations can name and compare it.

#include <memory>

namespace platform {

class WKProcessPool {
public:
    static std::shared_ptr<WKProcessPool> make() { return std::shared_ptr<WKProcessPool>(new WKProcessPool()); }

private:
    WKProcessPool() = default;
};

}  // namespace platform
