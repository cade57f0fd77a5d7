#pragma once
// The device's identifier for vendor: a UUID that stays the same for the process (the phone keeps
// it while any application of the vendor is installed). It can be unavailable (early after a
// restart of the device); tests choose the value or its absence.
// Thread-safe.

#include <optional>
#include <string>

namespace platform {

class IdentifierForVendor {
public:
    // The UUID text ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), or nullopt when unavailable.
    static std::optional<std::string> current();

    // Replaces the value (nullopt: unavailable) until resetForTesting, which draws a new one.
    static void setForTesting(std::optional<std::string> identifier);
    static void resetForTesting();
};

}  // namespace platform
