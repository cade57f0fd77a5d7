#pragma once
// Ad-network view-through impressions: an impression's values and the calls that start and end
// it. The stand-in keeps the started impressions (as the system would attribute them) and
// answers as the system does:
//  - start fails with SKANErrorDomain ImpressionMissingRequiredValue when the impression lacks
//    its advertised item, ad-network identifier, campaign or source-app identifier, version,
//    nonce, timestamp or signature, and with ImpressionAlreadyStarted when that impression is
//    already running;
//  - end fails with ImpressionNotFound when that impression is not running.
// Completions run once, on a global dispatch queue (never on the caller's stack), with no error
// on success. Thread-safe.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace platform {

inline constexpr const char* SKANErrorDomain = "SKANErrorDomain";
enum class SKANErrorCode { ImpressionMissingRequiredValue = 1, ImpressionNotFound = 6, ImpressionAlreadyStarted = 8 };

class SKAdImpression {
public:
    std::optional<int64_t> adCampaignIdentifier;
    std::optional<int64_t> sourceAppStoreItemIdentifier;
    std::optional<std::string> version;
    std::optional<std::string> signature;
    std::optional<int64_t> timestamp;
    std::optional<std::string> adImpressionIdentifier;
    std::optional<std::string> adNetworkIdentifier;
    int64_t advertisedAppStoreItemIdentifier = 0;
    std::optional<int64_t> sourceIdentifier;
    std::optional<std::string> adType;
    std::optional<std::string> adDescription;
    std::optional<std::string> adPurchaserName;
};

class SKAdNetwork {
public:
    using Completion = std::function<void(const std::optional<Error>& error)>;

    static void startImpression(const std::shared_ptr<SKAdImpression>& impression, Completion completion);
    static void endImpression(const std::shared_ptr<SKAdImpression>& impression, Completion completion);

    // The impressions started and not yet ended, in start order.
    static std::vector<std::shared_ptr<SKAdImpression>> runningImpressions();
    // Forgets every running impression (tests).
    static void reset();
};

}  // namespace platform
