#pragma once
// The application's folders, all under one data root so that tests (and the command line's
// --data) can point the whole application at a fresh folder.
//
//   <root>/Application Support   <root>/Caches   <root>/Preferences   <root>/tmp
//
// The default root is "$XDG_DATA_HOME/sonvale", else "$HOME/.local/share/sonvale". Each getter
// creates its folder when missing (a failure is logged; the path is returned anyway).
// Thread-safe; components read the root each time rather than caching it.

#include <string>

namespace platform {

class FileLocations {
public:
    static void setDataRoot(std::string path);
    static std::string dataRoot();

    static std::string applicationSupportDirectory();
    static std::string cachesDirectory();
    static std::string temporaryDirectory();
    static std::string preferencesDirectory();
};

// For tests: a fresh, empty data root for the guard's lifetime; the previous root is restored
// and the folder removed afterwards.
class TemporaryDataRoot {
public:
    TemporaryDataRoot();
    ~TemporaryDataRoot();
    TemporaryDataRoot(const TemporaryDataRoot&) = delete;
    TemporaryDataRoot& operator=(const TemporaryDataRoot&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

}  // namespace platform
