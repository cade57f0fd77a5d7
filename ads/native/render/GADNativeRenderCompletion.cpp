/*
 * An atomic flag lets one report through to the stored completion; reportError takes the same path
 * with its error wrapped and no ads.
 */
#include "ads/native/render/GADNativeRenderCompletion.h"

bool GADNativeRenderCompletion::report(std::optional<GADAds> ads, std::optional<GADErrors> errors,
                                       GADAdRenderingMetadata metadata) {
    if (reported_.exchange(true)) return false;
    GADRenderCompletion completion = std::move(completion_);
    // Drops what the callback captured once the call ends.
    completion_ = nullptr;
    if (completion) completion(std::move(ads), std::move(errors), std::move(metadata));
    return true;
}

bool GADNativeRenderCompletion::reportError(platform::Error error, GADAdRenderingMetadata metadata) {
    return report(std::nullopt, GADErrors{std::move(error)}, std::move(metadata));
}
