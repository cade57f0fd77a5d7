/*
 * Keeps class descriptions by name and answers hierarchy, protocol, method and creation requests
 * from them. Public methods take mutex_ and leave lookups to the helpers ending in Locked, which
 * expect it held; the mutex is not recursive, so a helper must not call back into a public method
 * that locks. Superclasses and protocols are stored as names and resolved at each query, so a
 * subclass may be registered before its superclass.
 */
#include "platform/foundation/ClassRegistry.h"

#include "platform/foundation/Object.h"

namespace platform {

namespace {
// Bounds a walk through a chain that a registration mistake could make circular
// (a class naming a later-registered subclass as its superclass).
constexpr int kMaxDepth = 64;
}  // namespace

ClassRegistry& ClassRegistry::shared() {
    // Never destroyed: static registrations and late lookups may outlive other statics.
    static ClassRegistry* registry = new ClassRegistry();
    return *registry;
}

ClassRegistry::ClassRegistry() = default;
ClassRegistry::~ClassRegistry() = default;

// The check and the inserts share one lock, so two threads racing for a name cannot both get true.
// names_ uses emplace: a type registered as "A" and then as "B" is found under both names, but
// nameForType keeps answering "A".
bool ClassRegistry::registerClass(ClassDescription description) {
    if (description.name.empty()) return false;
    std::lock_guard lock(mutex_);
    if (classes_.count(description.name) != 0) return false;
    if (description.type) names_.emplace(*description.type, description.name);
    std::string name = description.name;
    classes_.emplace(std::move(name), std::move(description));
    return true;
}

// The earlier description is replaced whole, not merged, so its protocols and methods are gone. A
// later registerClass under this name returns false, which keeps the replacement in place.
bool ClassRegistry::replaceClass(ClassDescription description) {
    if (description.name.empty()) return false;
    std::lock_guard lock(mutex_);
    if (description.type) names_.insert_or_assign(*description.type, description.name);
    std::string name = description.name;
    classes_.insert_or_assign(std::move(name), std::move(description));
    return true;
}

bool ClassRegistry::registerClass(std::string name, Factory factory) {
    if (!factory) return false;
    ClassDescription description;
    description.name = std::move(name);
    description.factory = std::move(factory);
    return registerClass(std::move(description));
}

bool ClassRegistry::registerClass(std::string name, std::type_index type, Factory factory) {
    if (!factory) return false;
    ClassDescription description;
    description.name = std::move(name);
    description.factory = std::move(factory);
    description.type = type;
    return registerClass(std::move(description));
}

// Unlike registerClass, a second registration wins and replaces the earlier set of adopted
// protocols.
void ClassRegistry::registerProtocol(std::string name, Names adoptedProtocols) {
    if (name.empty()) return;
    std::lock_guard lock(mutex_);
    protocols_[std::move(name)] = std::move(adoptedProtocols);
}

// The pointer leads into classes_, whose entries replaceClass may overwrite, so use it only while
// the lock is held.
const ClassRegistry::ClassDescription* ClassRegistry::findLocked(std::string_view name) const {
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : &it->second;
}

// Visits the class and then its superclasses, nearest first, until visit returns true. visit runs
// with the mutex held. If A and B name each other as superclass, the walk gives up after 64 visits
// with false.
template <typename Visit>
bool ClassRegistry::anyInChainLocked(std::string_view name, Visit visit) const {
    const ClassDescription* current = findLocked(name);
    for (int depth = 0; current && depth < kMaxDepth; ++depth) {
        if (visit(*current)) return true;
        if (current->superclass.empty()) return false;
        current = findLocked(current->superclass);
    }
    return false;
}

bool ClassRegistry::classExists(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return findLocked(name) != nullptr;
}

std::vector<std::string> ClassRegistry::registeredClassNames() const {
    std::vector<std::string> names;
    std::lock_guard lock(mutex_);
    names.reserve(classes_.size());
    for (const auto& entry : classes_) names.push_back(entry.first);
    return names;
}

std::shared_ptr<Object> ClassRegistry::create(std::string_view name) const {
    Factory factory;
    {
        std::lock_guard lock(mutex_);
        const ClassDescription* description = findLocked(name);
        if (!description || !description->factory) return nullptr;
        // A copy, so a replaceClass on another thread cannot destroy the function while it runs.
        factory = description->factory;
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

std::optional<std::string> ClassRegistry::superclassName(std::string_view name) const {
    std::lock_guard lock(mutex_);
    const ClassDescription* description = findLocked(name);
    if (!description || description->superclass.empty()) return std::nullopt;
    return description->superclass;
}

std::vector<std::string> ClassRegistry::superclassChain(std::string_view name) const {
    std::vector<std::string> chain;
    std::lock_guard lock(mutex_);
    const ClassDescription* current = findLocked(name);
    for (int depth = 0; current && depth < kMaxDepth; ++depth) {
        chain.push_back(current->name);
        if (current->superclass.empty()) break;
        const ClassDescription* next = findLocked(current->superclass);
        // The unregistered name still joins the chain: "MyView" with an unregistered superclass
        // "UIView" gives both names, so isSubclass answers true for "UIView". next is null here,
        // which ends the loop.
        if (!next) chain.push_back(current->superclass);
        current = next;
    }
    return chain;
}

// Needs no lock of its own, since superclassChain locks and returns copies. An unknown class has
// an empty chain, so it is not even a subclass of itself.
bool ClassRegistry::isSubclass(std::string_view name, std::string_view base) const {
    for (const auto& ancestor : superclassChain(name))
        if (ancestor == base) return true;
    return false;
}

// Equality is tested before the lookup, so an unregistered protocol still matches itself. depth
// bounds the recursion when protocols adopt each other in a circle.
bool ClassRegistry::protocolAdoptsLocked(std::string_view protocol, std::string_view wanted, int depth) const {
    if (protocol == wanted) return true;
    if (depth >= kMaxDepth) return false;
    auto it = protocols_.find(protocol);
    if (it == protocols_.end()) return false;
    for (const auto& adopted : it->second)
        if (protocolAdoptsLocked(adopted, wanted, depth + 1)) return true;
    return false;
}

bool ClassRegistry::conformsToProtocol(std::string_view name, std::string_view protocol) const {
    std::lock_guard lock(mutex_);
    return anyInChainLocked(name, [&](const ClassDescription& description) {
        for (const auto& adopted : description.protocols)
            if (protocolAdoptsLocked(adopted, protocol, 0)) return true;
        return false;
    });
}

bool ClassRegistry::instancesRespondToSelector(std::string_view name, std::string_view selector) const {
    std::lock_guard lock(mutex_);
    return anyInChainLocked(name, [&](const ClassDescription& description) {
        return description.instanceMethods.find(selector) != description.instanceMethods.end();
    });
}

bool ClassRegistry::classRespondsToSelector(std::string_view name, std::string_view selector) const {
    return findClassMethod(name, selector).has_value();
}

std::any ClassRegistry::findClassMethod(std::string_view name, std::string_view selector) const {
    std::any found;
    std::lock_guard lock(mutex_);
    // The nearest entry ends the walk even when its signature is not the one classMethod asks for,
    // so it hides a superclass's method under the same selector.
    anyInChainLocked(name, [&](const ClassDescription& description) {
        auto it = description.classMethods.find(selector);
        if (it == description.classMethods.end()) return false;
        found = it->second;
        return true;
    });
    return found;
}

}  // namespace platform
