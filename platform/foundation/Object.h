#pragma once
// The base of platform reference types that need the runtime's extras: a class name, associated
// values, deallocation handlers and key-value observation of named properties.
//
// Contract:
//  - Associated values are kept (retained) until replaced, removed or the object is destroyed.
//    Access is thread-safe.
//  - Deallocation handlers run from ~Object, each exactly once, in registration order, on the
//    thread that releases the last reference. They run after the subclass parts are gone: a
//    handler must not touch the object (capture what it needs by value). Associated values are
//    released after the handlers have run.
//  - Observation: a subclass brackets every change of an observable property with
//    willChangeValue(key) / didChangeValue(key) and answers valueForKey(key). Handlers run
//    synchronously, on the thread that calls didChangeValue (willChangeValue for Prior
//    notifications), in the order the observations were made. An observation ends when its
//    token is destroyed or invalidated; an observation ended while a change is being delivered
//    is not called for it any more. Observations added while a change is being delivered do
//    not see that change. Tokens may outlive the object.

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform {

enum class KeyValueObservingOptions : unsigned {
    None = 0,
    New = 1,      // the change carries the new value
    Old = 2,      // the change carries the old value
    Initial = 4,  // the handler is called once at once, from observe()
    Prior = 8,    // the handler is also called before the change (isPrior)
};

constexpr KeyValueObservingOptions operator|(KeyValueObservingOptions a, KeyValueObservingOptions b) {
    return static_cast<KeyValueObservingOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool contains(KeyValueObservingOptions set, KeyValueObservingOptions option) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(option)) != 0;
}

struct KeyValueChange {
    std::string key;
    std::optional<Value> oldValue;  // present with the Old option (not for Initial)
    std::optional<Value> newValue;  // present with the New option (not for Prior)
    bool isPrior = false;
    bool isInitial = false;
};

class Object;

// The name the runtime shows for a C++ type: the one registered in ClassRegistry, else the type's
// own name without namespaces ("UIWindow" for platform::UIWindow), as classes have no namespace
// on the phone.
std::string classNameForType(const std::type_info& type);

// Ends its observation when destroyed or invalidated. Move-only.
class KeyValueObservation {
public:
    KeyValueObservation() = default;
    ~KeyValueObservation();
    KeyValueObservation(KeyValueObservation&& other) noexcept;
    KeyValueObservation& operator=(KeyValueObservation&& other) noexcept;
    KeyValueObservation(const KeyValueObservation&) = delete;
    KeyValueObservation& operator=(const KeyValueObservation&) = delete;

    void invalidate();
    bool isValid() const;

private:
    friend class Object;
    struct Registry;
    struct Entry;
    KeyValueObservation(std::weak_ptr<Registry> registry, std::shared_ptr<Entry> entry);
    std::weak_ptr<Registry> registry_;
    std::shared_ptr<Entry> entry_;
};

class Object : public std::enable_shared_from_this<Object> {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // classNameForType of the dynamic type.
    virtual std::string className() const;

    // Associated values, keyed by the address of something the caller owns.
    template <typename T>
    void setAssociatedValue(const void* key, std::shared_ptr<T> value) {
        if (!value) {
            removeAssociatedValue(key);
            return;
        }
        storeAssociated(key, std::any(std::move(value)));
    }
    // nullptr when absent or stored with another type.
    template <typename T>
    std::shared_ptr<T> associatedValue(const void* key) const {
        std::any found = loadAssociated(key);
        if (auto* p = std::any_cast<std::shared_ptr<T>>(&found)) return *p;
        return nullptr;
    }
    void removeAssociatedValue(const void* key);

    void addDeallocationHandler(std::function<void()> handler);

    // Starts observing `key`. Keep the token for as long as the observation should last.
    [[nodiscard]] KeyValueObservation observe(std::string key, KeyValueObservingOptions options,
                                              std::function<void(const KeyValueChange&)> handler);

    // The current value of an observable property (null by default).
    virtual Value valueForKey(std::string_view key) const;

protected:
    void willChangeValue(std::string_view key);
    void didChangeValue(std::string_view key);

private:
    void storeAssociated(const void* key, std::any value);
    std::any loadAssociated(const void* key) const;

    struct Side;
    std::unique_ptr<Side> side_;
    std::shared_ptr<KeyValueObservation::Registry> observers_;
};

}  // namespace platform
