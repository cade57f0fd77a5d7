/*
 * Finds the adapters folder in the main bundle's info dictionary, opens the shared libraries in it
 * and lets each one register its classes in a class registry. GADLoadAdapterLibrariesOnce joins
 * these steps for the shared registry, while GADLoadAdapterLibrariesInFolder takes a folder and
 * registry of the caller's choice. A library that fails is logged and left out of the answer, and
 * the loop goes on with the next one.
 */
#include "ads/mediation/setup/GADAdapterLibraries.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "ads/core/logging/GADLogger.h"
#include "ads/mediation/protocols/GADAdapterLibrary.h"
#include "ads/mediation/registry/GADAdapterClassBuilder.h"
#include "ads/mediation/registry/GADAdapterInstances.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClassRegistry.h"

namespace {

void logSkipped(const std::string& file, const std::string& reason) {
    GADLogger::sharedInstance().logFeature("mediation", "error", "<Zivire> Skipped adapter library %@: %@", file, reason);
}

bool loadLibrary(const std::string& file, platform::ClassRegistry& registry) {
    // Resolve everything now: a library that needs a symbol the application lacks fails here,
    // not at its first call.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror may answer null, and a std::string must not be built from null, so there is a
        // fallback text.
        const char* reason = dlerror();
        logSkipped(file, reason ? reason : "it could not be loaded");
        return false;
    }
    auto entryPoint = reinterpret_cast<GADAdapterLibraryEntryPoint>(dlsym(handle, kGADAdapterLibraryEntryPoint));
    if (!entryPoint) {
        logSkipped(file, std::string("it has no ") + kGADAdapterLibraryEntryPoint);
        return false;
    }
    bool registered = false;
    // An exception from the entry point comes back as text, so one throwing library does not end
    // the loop over the others.
    if (auto exception = GADCallAdapter([&] { registered = entryPoint(&registry); })) {
        logSkipped(file, "its registration threw " + *exception);
        return false;
    }
    if (!registered) logSkipped(file, "its registration failed");
    return registered;
}

}  // namespace

std::vector<std::string> GADLoadAdapterLibrariesInFolder(const std::string& folder, platform::ClassRegistry& registry) {
    GADRegisterMediationProtocols(registry);
    std::vector<std::string> files;
    std::error_code error;
    // With the error_code argument, a folder that cannot be opened gives an empty range instead of
    // an exception, and the answer is an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".so" && entry.is_regular_file(error)) files.push_back(entry.path().string());
    }
    // Directory order is unspecified; sorting keeps the registration order the same from run to
    // run.
    std::sort(files.begin(), files.end());
    std::vector<std::string> loaded;
    for (const std::string& file : files) {
        if (loadLibrary(file, registry)) loaded.push_back(file);
    }
    return loaded;
}

std::optional<std::string> GADAdaptersFolder() {
    std::shared_ptr<platform::Bundle> bundle = platform::Bundle::main();
    if (!bundle) return std::nullopt;
    const auto& info = bundle->infoDictionary();
    auto it = info.find(kGADMediationAdaptersFolderKey);
    if (it == info.end() || !it->second.isString() || it->second.asString()->empty()) return std::nullopt;
    std::filesystem::path folder(*it->second.asString());
    // For example, "Adapters" in the bundle "/opt/app" becomes "/opt/app/Adapters"; an absolute
    // path is kept as it is.
    if (folder.is_relative()) folder = std::filesystem::path(bundle->bundlePath()) / folder;
    return folder.string();
}

void GADLoadAdapterLibrariesOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (auto folder = GADAdaptersFolder()) GADLoadAdapterLibrariesInFolder(*folder, platform::ClassRegistry::shared());
    });
}
