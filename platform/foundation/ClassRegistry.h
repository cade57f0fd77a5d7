#pragma once
// Classes looked up by name: a class registers a description under its name (superclass,
// adopted protocols, the optional methods its instances implement, its class methods and a
// factory), and code that only knows the name (adapters named by a server answer, renderers
// named in a configuration, view classes compared by name) asks whether it exists, whether it
// is a kind of another class, conforms to a protocol or answers a selector, calls its class
// methods and creates instances. Thread-safe.
//
// Rules, as the runtime answers them:
//  - The superclass chain follows registered names; a superclass name that is not registered
//    ends the chain (root classes such as "NSObject" and "UIView" need no registration).
//  - Protocols, instance methods and class methods are inherited along the chain. A protocol
//    registered with registerProtocol also counts as every protocol it adopts, transitively.
//  - A class method is stored with its C++ signature; asking with another signature answers
//    nothing, as a missing method would.
//  - A class without a factory exists but cannot be instantiated (create answers nullptr).
//
// Static registration (PLATFORM_REGISTER_CLASS) runs before main(); in a static library the
// registering translation unit must be linked in, so put it beside code that is referenced.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace platform {

class Object;

class ClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<Object>()>;
    using Names = std::set<std::string, std::less<>>;

    struct ClassDescription {
        std::string name;
        std::string superclass;  // empty: a root class
        Names protocols;
        Names instanceMethods;  // selectors, e.g. "getNativeAdWithAdTypes:options:"
        // Selector → std::function of the method's signature (see classMethod()).
        std::map<std::string, std::any, std::less<>> classMethods;
        Factory factory;
        std::optional<std::type_index> type;  // the C++ type Object::className() names
    };

    // The process-wide registry.
    static ClassRegistry& shared();

    ClassRegistry();
    ~ClassRegistry();
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

    // Returns false (and keeps the first) when the name is empty or already taken.
    bool registerClass(ClassDescription description);
    bool registerClass(std::string name, Factory factory);
    // Registers T's default constructor and remembers the name for T (Object::className()).
    template <typename T>
    bool registerClass(std::string name) {
        return registerClass(std::move(name), std::type_index(typeid(T)),
                             [] { return std::shared_ptr<Object>(std::make_shared<T>()); });
    }
    bool registerClass(std::string name, std::type_index type, Factory factory);
    // Puts T under `name` whether or not the name was taken, so that a stand-in wins over the
    // class it stands for in whatever order the two register. False for an empty name.
    template <typename T>
    bool replaceClass(std::string name) {
        ClassDescription description;
        description.name = std::move(name);
        description.factory = [] { return std::shared_ptr<Object>(std::make_shared<T>()); };
        description.type = std::type_index(typeid(T));
        return replaceClass(std::move(description));
    }
    bool replaceClass(ClassDescription description);
    // A protocol that adopts others (a protocol adopting GADMediationAdapter, say).
    void registerProtocol(std::string name, Names adoptedProtocols);

    bool classExists(std::string_view name) const;
    // Every registered class name, in ascending byte order.
    std::vector<std::string> registeredClassNames() const;
    // A new instance, or nullptr when no class has that name, or it has no factory, or its
    // factory gave none.
    std::shared_ptr<Object> create(std::string_view name) const;
    // The name registered for a C++ type, if any.
    std::optional<std::string> nameForType(std::type_index type) const;

    // The registered superclass name, nullopt for an unknown class or a root class.
    std::optional<std::string> superclassName(std::string_view name) const;
    // The class itself, then its superclasses up to the root; empty for an unknown class.
    std::vector<std::string> superclassChain(std::string_view name) const;
    // True when `name` is `base` or inherits from it (isSubclassOfClass:).
    bool isSubclass(std::string_view name, std::string_view base) const;
    bool conformsToProtocol(std::string_view name, std::string_view protocol) const;
    // instancesRespondToSelector:
    bool instancesRespondToSelector(std::string_view name, std::string_view selector) const;
    // respondsToSelector: sent to the class.
    bool classRespondsToSelector(std::string_view name, std::string_view selector) const;

    // The class method `selector` of `name` (or of its nearest superclass that has it), when it
    // was registered with signature Signature; an empty function otherwise.
    template <typename Signature>
    std::function<Signature> classMethod(std::string_view name, std::string_view selector) const {
        std::any method = findClassMethod(name, selector);
        if (auto* function = std::any_cast<std::function<Signature>>(&method)) return *function;
        return {};
    }

private:
    const ClassDescription* findLocked(std::string_view name) const;
    bool protocolAdoptsLocked(std::string_view protocol, std::string_view wanted, int depth) const;
    std::any findClassMethod(std::string_view name, std::string_view selector) const;
    template <typename Visit>
    bool anyInChainLocked(std::string_view name, Visit visit) const;

    mutable std::mutex mutex_;
    std::map<std::string, ClassDescription, std::less<>> classes_;
    std::map<std::string, Names, std::less<>> protocols_;
    std::map<std::type_index, std::string> names_;
};

// Registers T under `name` in the shared registry when constructed (static initialisation).
template <typename T>
struct ClassRegistration {
    explicit ClassRegistration(std::string name) { ClassRegistry::shared().registerClass<T>(std::move(name)); }
};

#define PLATFORM_REGISTER_CLASS_CAT2(a, b) a##b
#define PLATFORM_REGISTER_CLASS_CAT(a, b) PLATFORM_REGISTER_CLASS_CAT2(a, b)
// PLATFORM_REGISTER_CLASS(MyAdapter, "MyAdapter"); at namespace scope in a .cpp file.
#define PLATFORM_REGISTER_CLASS(Type, name)                                              \
    static const ::platform::ClassRegistration<Type> PLATFORM_REGISTER_CLASS_CAT(        \
        platformClassRegistration_, __COUNTER__) {                                       \
        name                                                                             \
    }

}  // namespace platform
