#pragma once
// Who installed the application, the desktop's counterpart of the phone's distributor query:
//   a Flatpak sandbox (FLATPAK_ID set)   an alternative marketplace, identifier "flatpak"
//   a Snap confinement (SNAP_NAME set)   an alternative marketplace, identifier "snap"
//   an AppImage (APPIMAGE set)           web distribution
//   a package of the system's package manager (the executable under /usr)  the platform's store
//   anything else (a build folder)       other
// The query fails (nullopt) when the process cannot name its own executable. Tests set the
// answer. Thread-safe.

#include <optional>
#include <string>

namespace platform {

enum class AppDistributorKind { AppStore, TestFlight, Web, Marketplace, Other, Unknown };

struct AppDistributor {
    AppDistributorKind kind = AppDistributorKind::Other;
    std::string marketplaceIdentifier;  // for Marketplace only

    bool operator==(const AppDistributor&) const = default;
};

class AppDistributorQuery {
public:
    static std::optional<AppDistributor> current();

    // The answer of current() until reset; the inner nullopt makes the query fail.
    static void setAnswerForTesting(std::optional<AppDistributor> answer);
    static void resetForTesting();
};

}  // namespace platform
