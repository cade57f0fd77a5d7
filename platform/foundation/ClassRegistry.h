#pragma once
// Classes looked up by name: a class registers a factory under its name, and code that only
// knows the name (adapters named by a server answer, renderers named in a configuration) asks
// whether it exists and creates an instance. Thread-safe.
//
// Static registration (PLATFORM_REGISTER_CLASS) runs before main(); in a static library the
// registering translation unit must be linked in, so put it beside code that is referenced.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

namespace platform {

class Object;

class ClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<Object>()>;

    // The process-wide registry.
    static ClassRegistry& shared();

    ClassRegistry();
    ~ClassRegistry();
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

    // Returns false (and keeps the first) when the name is already taken.
    bool registerClass(std::string name, Factory factory);
    // Registers T's default constructor and remembers the name for T (Object::className()).
    template <typename T>
    bool registerClass(std::string name) {
        return registerClass(std::move(name), std::type_index(typeid(T)),
                             [] { return std::shared_ptr<Object>(std::make_shared<T>()); });
    }
    bool registerClass(std::string name, std::type_index type, Factory factory);

    bool classExists(std::string_view name) const;
    // A new instance, or nullptr when no class has that name or its factory gave none.
    std::shared_ptr<Object> create(std::string_view name) const;
    // The name registered for a C++ type, if any.
    std::optional<std::string> nameForType(std::type_index type) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Factory, std::less<>> factories_;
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
