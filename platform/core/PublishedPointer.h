#pragma once
// An object handed to callbacks that a library runs on threads of its own (GStreamer, GLib). The
// library orders the hand-over with locks of its own, which ThreadSanitizer cannot see in an
// uninstrumented library: the object is published here once complete, before the library may call
// back, and each such callback takes it from here, on its own thread, before touching it.

#include <atomic>

namespace platform {

template <typename T>
class PublishedPointer {
public:
    void publish(T* object) { object_.store(object, std::memory_order_release); }
    T* get() const { return object_.load(std::memory_order_acquire); }

    // For callbacks given the address of a PublishedPointer as their user data.
    static T* from(const void* data) { return static_cast<const PublishedPointer*>(data)->get(); }

private:
    std::atomic<T*> object_{nullptr};
};

}  // namespace platform
