/*
 * Picks one identifier, the given one or else the vendor's, and hashes it. The device variant
 * feeds the advertising identifier through the same path.
 */
#include "ads/request/signals/GADHashedIdentifiers.h"

#include <optional>

#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADDigest.h"
#include "platform/device/ASIdentifierManager.h"
#include "platform/device/IdentifierForVendor.h"

namespace {

std::optional<std::string> vendorString() {
    if (!GADSettings::sharedInstance()->boolForKey("read_vendor_id")) return std::nullopt;
    return platform::IdentifierForVendor::current();
}

}  // namespace

std::string GADHashedIdentifierString(const std::string& identifier) {
    std::optional<std::string> source = identifier;
    if (identifier.empty() || identifier == platform::ASIdentifierManager::kZeroIdentifier) source = vendorString();
    // With the setting off the fallback is nullopt, so an all-zero identifier gives an empty
    // result, not the digest of an empty text.
    if (!source || source->empty()) return {};
    return GADMD5HexStringOfString(*source).value_or(std::string());
}

std::string GADHashedDeviceString() {
    return GADHashedIdentifierString(platform::ASIdentifierManager::advertisingIdentifier());
}
