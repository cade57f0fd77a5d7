#pragma once
// A map key that compares the object it holds by identity, never by value; it keeps the object
// alive while it is a key.

#include <functional>
#include <memory>

template <typename T>
struct GADOMIDObjectKey {
    std::shared_ptr<T> object;

    bool operator<(const GADOMIDObjectKey& other) const { return std::less<const T*>()(object.get(), other.object.get()); }
    bool operator==(const GADOMIDObjectKey& other) const { return object.get() == other.object.get(); }
};
