#pragma once
// An adapter shared library in the application's adapters folder exports one C function under
// this name; the SDK calls it once after loading the library, and the library registers its
// classes (with GADAdapterClassBuilder) in the registry it is given. It answers false when it
// could not register; the SDK then logs and skips the library.

namespace platform {
class ClassRegistry;
}

inline constexpr const char* kGADAdapterLibraryEntryPoint = "GADRegisterAdapterClasses";

extern "C" {
using GADAdapterLibraryEntryPoint = bool (*)(platform::ClassRegistry* registry);
}
