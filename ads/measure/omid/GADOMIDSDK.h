#pragma once
// The measurement library: its version, its one-way activation and the application facts every
// session context carries.

#include <atomic>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

inline constexpr const char* kGADOMIDLibraryVersion = "1.5.2";
inline constexpr const char* kGADOMIDBuildTag = "zivire_20241009";

class GADOMIDSDK : public std::enable_shared_from_this<GADOMIDSDK> {
public:
    static const std::shared_ptr<GADOMIDSDK>& sharedInstance();
    // "1.5.2-zivire_20241009".
    static std::string versionString();

    // Always true; there is no deactivation.
    bool activate();
    bool isActive() const { return active_.load(); }
    // {"appId": the main bundle's identifier, "libraryVersion"}.
    platform::Value appInfo() const;

private:
    GADOMIDSDK() = default;
    std::atomic<bool> active_ = false;
};
