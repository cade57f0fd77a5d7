#pragma once
// A shared library that programs do not link but load on the first call of one of its functions:
// each function the platform calls is a trampoline (made by sonvale_lazy_library in
// cmake/Sonvale.cmake) that jumps through a slot of its library, and the first call, from any
// thread, fills every slot at once with dlopen and dlsym. Keeps a library that a program needs
// late, or never, out of its start. A library or function that cannot be loaded stops the process
// with a message, as the dynamic loader would have at start.

#include <cstddef>
#include <mutex>

namespace platform {

struct LazyLibrary {
    const char* file;          // the name given to dlopen (the library's soname)
    const char* const* names;  // its functions, in the order of their slots
    size_t count;
    void** slots;              // filled once; a trampoline calls through its slot
    std::once_flag loaded;
};

}  // namespace platform

// Loads the library on its first call and returns the function of the slot `index`. Called by the
// trampolines' shared entry (LazyLibrary.cpp), not by code.
extern "C" void* sonvale_lazy_resolve(platform::LazyLibrary* library, size_t index);
