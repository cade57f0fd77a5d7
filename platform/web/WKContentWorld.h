#pragma once
// A content world: a namespace of script globals inside a page. Scripts and message handlers of
// one world do not see the globals of another; the page's own scripts run in the page world.
// Worlds are compared by identity: the same name always gives the same world.

#include <memory>
#include <string>

namespace platform {

class WKContentWorld {
public:
    static std::shared_ptr<WKContentWorld> pageWorld();
    static std::shared_ptr<WKContentWorld> defaultClientWorld();
    static std::shared_ptr<WKContentWorld> worldWithName(const std::string& name);

    // The name given to worldWithName; empty for the page world and the default client world.
    const std::string& name() const { return name_; }
    bool isPageWorld() const { return engineName_.empty(); }
    // The name the engine knows this world by (empty for the page world).
    const std::string& engineName() const { return engineName_; }

private:
    WKContentWorld(std::string name, std::string engineName)
        : name_(std::move(name)), engineName_(std::move(engineName)) {}
    std::string name_;
    std::string engineName_;
};

}  // namespace platform
