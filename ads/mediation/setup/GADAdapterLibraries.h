#pragma once
// Adapters of other networks ship as shared libraries in the application's adapters folder
// (Info.plist "MediationAdaptersFolder", relative to the bundle folder unless absolute). Each
// library is loaded and asked to register its classes through its one entry point
// (GADAdapterLibrary.h); a library that does not load, lacks the entry point, answers false or
// throws is logged and skipped. Libraries stay loaded for the life of the process.

#include <optional>
#include <string>
#include <vector>

namespace platform {
class ClassRegistry;
}

inline constexpr const char* kGADMediationAdaptersFolderKey = "MediationAdaptersFolder";

// The main bundle's adapters folder, loaded once per process; later calls do nothing.
void GADLoadAdapterLibrariesOnce();
// Loads the folder's "*.so" files in name order into `registry`; answers the files that
// registered.
std::vector<std::string> GADLoadAdapterLibrariesInFolder(const std::string& folder, platform::ClassRegistry& registry);
// The folder the main bundle names, none when it names none.
std::optional<std::string> GADAdaptersFolder();
