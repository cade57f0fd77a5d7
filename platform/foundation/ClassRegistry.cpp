#include "platform/foundation/ClassRegistry.h"

#include "platform/foundation/Object.h"

namespace platform {

ClassRegistry& ClassRegistry::shared() {
    // Never destroyed: static registrations and late lookups may outlive other statics.
    static ClassRegistry* registry = new ClassRegistry();
    return *registry;
}

ClassRegistry::ClassRegistry() = default;
ClassRegistry::~ClassRegistry() = default;

bool ClassRegistry::registerClass(std::string name, Factory factory) {
    if (name.empty() || !factory) return false;
    std::lock_guard lock(mutex_);
    return factories_.emplace(std::move(name), std::move(factory)).second;
}

bool ClassRegistry::registerClass(std::string name, std::type_index type, Factory factory) {
    if (name.empty() || !factory) return false;
    std::lock_guard lock(mutex_);
    if (factories_.count(name) != 0) return false;
    names_.emplace(type, name);
    factories_.emplace(std::move(name), std::move(factory));
    return true;
}

bool ClassRegistry::classExists(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return factories_.find(name) != factories_.end();
}

std::shared_ptr<Object> ClassRegistry::create(std::string_view name) const {
    Factory factory;
    {
        std::lock_guard lock(mutex_);
        auto it = factories_.find(name);
        if (it == factories_.end()) return nullptr;
        factory = it->second;
    }
    // Outside the lock: a constructor may look up or register classes itself.
    return factory();
}

std::optional<std::string> ClassRegistry::nameForType(std::type_index type) const {
    std::lock_guard lock(mutex_);
    auto it = names_.find(type);
    if (it == names_.end()) return std::nullopt;
    return it->second;
}

}  // namespace platform
