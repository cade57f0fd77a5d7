/*
 * Hands out content worlds as shared objects, so that identity can stand for equality: two fixed
 * ones, and one per name from a map guarded by a mutex.
 */
#include "platform/web/WKContentWorld.h"

#include <map>
#include <mutex>

namespace platform {

std::shared_ptr<WKContentWorld> WKContentWorld::pageWorld() {
    static const auto world = std::shared_ptr<WKContentWorld>(new WKContentWorld("", ""));
    return world;
}

std::shared_ptr<WKContentWorld> WKContentWorld::defaultClientWorld() {
    static const auto world = std::shared_ptr<WKContentWorld>(new WKContentWorld("", "client"));
    return world;
}

std::shared_ptr<WKContentWorld> WKContentWorld::worldWithName(const std::string& name) {
    // Worlds live for the process, as the engine keeps its worlds.
    static std::mutex mutex;
    static auto* worlds = new std::map<std::string, std::shared_ptr<WKContentWorld>>();
    std::lock_guard lock(mutex);
    auto& world = (*worlds)[name];
    // The prefix keeps named worlds apart from the fixed ones: "client" becomes "named:client",
    // and an empty name "named:", which isPageWorld does not match.
    if (!world) world = std::shared_ptr<WKContentWorld>(new WKContentWorld(name, "named:" + name));
    return world;
}

}  // namespace platform
