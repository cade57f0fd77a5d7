/*
 * Keeps one entry per reported ad type in a map touched only on a serial queue: reports return at
 * once, and a read waits for those queued before it.
 */
#include "ads/native/settings/GADNativeAdSettings.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "platform/core/DispatchQueue.h"

GADNativeAdSettings& GADNativeAdSettings::sharedInstance() {
    // Never deleted, so the bare this in queued tasks stays valid.
    static auto* instance = new GADNativeAdSettings();
    return *instance;
}

GADNativeAdSettings::GADNativeAdSettings()
    : lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.native-ad-settings", GADQueueAttribute::Serial,
                                        GADQualityOfService::Default)) {}

void GADNativeAdSettings::mediaViewUnavailableToRenderMediaContentForAdType(const std::string& adType) {
    lockQueue_->async([this, adType] {
        // A type reported again keeps its first entry.
        nativeAdSettings_.try_emplace(adType, platform::Value::Dictionary{{"template_id", platform::Value(adType)},
                                                                           {"uses_media_view", platform::Value(int64_t{0})}});
    });
}

platform::Value::Array GADNativeAdSettings::nativeAdSettings() const {
    platform::Value::Array settings;
    // Calling this from the queue itself would deadlock.
    lockQueue_->sync([&] {
        for (const auto& [type, entry] : nativeAdSettings_) settings.push_back(platform::Value(entry));
    });
    return settings;
}
