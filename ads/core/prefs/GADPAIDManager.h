#pragma once
// The SDK's own per-application identifiers, sent when the advertising identifier is not: two
// generations, each a random identifier with a creation date and a lifetime. They are written to
// the user-defaults suite "__gads__" only while storage is allowed (the user's privacy
// configuration decides); otherwise they live in memory for the process.
//
// No lock of its own: every caller uses it on the main thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {
class UserDefaults;
}

struct GADPAIDIdentifier {
    std::string identifier;
    platform::Value::Date timestamp;
    bool operator==(const GADPAIDIdentifier&) const = default;

    // A fresh random identifier stamped now.
    static GADPAIDIdentifier make();
};

class GADPAIDManager {
public:
    static GADPAIDManager& sharedInstance();
    static int unificationVersion() { return 1; }

    // The held identifier after expiry; a new one when none is held.
    GADPAIDIdentifier PAIDV1WithTTL(double ttl);
    GADPAIDIdentifier PAIDV2WithTTL(double ttl);
    void clearExpiredPAIDV1WithTTL(double ttl);
    void clearExpiredPAIDV2WithTTL(double ttl);
    void resetPAIDV1() { updatePAIDV1(std::nullopt); }
    void resetPAIDV2() { updatePAIDV2(std::nullopt); }
    void importPAIDDataWithV1Identifier(const std::optional<GADPAIDIdentifier>& identifier);
    void importPAIDDataWithV2Identifier(const std::optional<GADPAIDIdentifier>& identifier, bool v2UserEnabled);
    bool PAIDV2UserEnabled() const;
    void setPAIDV2UserEnabled(bool enabled);
    bool storageAllowed() const { return storageAllowed_; }
    void setStorageAllowed(bool allowed);
    void updatePAIDV1(const std::optional<GADPAIDIdentifier>& value);
    void updatePAIDV2(const std::optional<GADPAIDIdentifier>& value);

    // Re-reads the suite, as a new process would.
    void reloadForTesting();

private:
    struct Generation {
        const char* identifierKey;
        const char* timestampKey;
        std::optional<GADPAIDIdentifier> held;
    };

    GADPAIDManager();
    void load();
    void clearExpired(Generation& generation, double ttl);
    GADPAIDIdentifier withTTL(Generation& generation, double ttl);
    void update(Generation& generation, const std::optional<GADPAIDIdentifier>& value);
    void write(const Generation& generation);

    std::shared_ptr<platform::UserDefaults> userDefaults_;
    Generation v1_{"paid", "paid_timestamp", std::nullopt};
    Generation v2_{"paid_v2", "paid_v2_timestamp", std::nullopt};
    bool storageAllowed_ = false;
};
