#pragma once
// The test network, a second ad network beside the SDK's own ad server: what it answers for
// each ad unit, the bidding tokens it accepts, the pings it received, and the mediation entries
// it asks the application's remote configuration to carry (merged into the application settings
// answer). One state per devserver; thread-safe.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace testnetwork {

enum class UnitAnswer { Ad, NoFill, Error };

class TestNetworkServer {
public:
    // The ad for the unit: {"unit", "html", "impression_url", "click_url"}, built on `baseURL`;
    // none for a unit told to give no fill (status 204) or an error (status 500, `status`).
    std::optional<platform::Value> adForUnit(const std::string& unit, const std::string& baseURL, int& status) const;
    // The native ad for the unit: {"unit", "headline", "body", "call_to_action", "advertiser",
    // "icon_url", "image_url", "impression_url", "click_url"}; the pictures are
    // /testnetwork/image/icon.png and main.png. No fill and errors as adForUnit.
    std::optional<platform::Value> nativeAdForUnit(const std::string& unit, const std::string& baseURL, int& status) const;
    // {"valid": false} or {"valid": true, "app_key", "placement"}.
    static platform::Value checkToken(const std::string& token);

    // {"unit", "answer": "ad"|"no_fill"|"error"}.
    platform::Result<bool> applyUnitRequest(std::string_view body);
    // {"initializer_settings"?, "ad_unit_id_settings"?, "signal_adapters"?, "adapter_settings"?}.
    platform::Result<bool> applyMediationRequest(std::string_view body);
    // Replaces the application settings' entries with the configured mediation entries.
    void mergeMediationSettings(platform::Value::Dictionary& settings) const;

    void recordPing(platform::Value record);
    platform::Value::Array pings() const;
    void reset();

private:
    // Whether the unit is answered with an ad; `status` the HTTP status of the answer.
    bool fillsUnit(const std::string& unit, int& status) const;

    mutable std::mutex mutex_;
    std::map<std::string, UnitAnswer> answers_;
    platform::Value::Dictionary mediation_;
    platform::Value::Array pings_;
};

// The test network of one devserver (made on first use, kept for the process).
TestNetworkServer& serverFor(const void* devserver);

}  // namespace testnetwork
