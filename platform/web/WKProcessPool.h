#pragma once
// A process pool. Every web view of this process shares one web content process whatever pool
// its configuration names (each web view after the first is related to one hidden anchor view);
// the pool object is kept so that configurations can name and compare it.

#include <memory>

namespace platform {

class WKProcessPool {
public:
    static std::shared_ptr<WKProcessPool> make() { return std::shared_ptr<WKProcessPool>(new WKProcessPool()); }

private:
    WKProcessPool() = default;
};

}  // namespace platform
