/*
 * Derives the application's folders from one process-wide root string guarded by a mutex. The root
 * is chosen on first use unless set earlier, and TemporaryDataRoot swaps it for its lifetime.
 */
#include "platform/foundation/FileLocations.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/foundation/Log.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

struct RootState {
    std::mutex mutex;
    std::string root;  // empty: not chosen yet
};

RootState& rootState() {
    // Never destroyed, so code running during static destruction can still ask for folders.
    static RootState* s = new RootState();
    return *s;
}

std::string defaultRoot() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, since the folder would then depend on the working
    // directory.
    if (xdg && *xdg == '/') return std::string(xdg) + "/sonvale";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/sonvale";
    return (fs::temp_directory_path() / "sonvale").string();
}

std::string ensure(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) Logger("platform", "FileLocations").error("Cannot create " + path + ": " + ec.message());
    return path;
}

}  // namespace

// An empty path returns to the unchosen state, and the next dataRoot() works out the default
// again.
void FileLocations::setDataRoot(std::string path) {
    RootState& s = rootState();
    std::lock_guard lock(s.mutex);
    s.root = std::move(path);
}

std::string FileLocations::dataRoot() {
    RootState& s = rootState();
    std::lock_guard lock(s.mutex);
    if (s.root.empty()) s.root = defaultRoot();
    return s.root;
}

// dataRoot() has released the mutex by the time ensure runs, so disk access and logging happen
// outside it.
std::string FileLocations::applicationSupportDirectory() { return ensure(dataRoot() + "/Application Support"); }
std::string FileLocations::cachesDirectory() { return ensure(dataRoot() + "/Caches"); }
std::string FileLocations::temporaryDirectory() { return ensure(dataRoot() + "/tmp"); }
std::string FileLocations::preferencesDirectory() { return ensure(dataRoot() + "/Preferences"); }

TemporaryDataRoot::TemporaryDataRoot() {
    std::string pattern = (fs::temp_directory_path() / "sonvale-data-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        Logger("platform", "FileLocations").fault("Cannot create a temporary data root");
        std::abort();
    }
    // mkdtemp has replaced the X's in place, so pattern now holds the real folder name.
    path_ = pattern;
    RootState& s = rootState();
    std::lock_guard lock(s.mutex);
    // Read directly, not through dataRoot(), so that a root not chosen yet is restored as empty.
    previous_ = s.root;
    s.root = path_;
}

TemporaryDataRoot::~TemporaryDataRoot() {
    {
        RootState& s = rootState();
        std::lock_guard lock(s.mutex);
        // A root set by someone else in the meantime is left alone.
        if (s.root == path_) s.root = previous_;
    }
    std::error_code ec;
    fs::remove_all(path_, ec);
}

}  // namespace platform
