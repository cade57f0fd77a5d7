#pragma once
// What the SDK has learnt about rendering native ads, per native ad type ("3", "6"): for now,
// that the publisher's ad view could not show the media content. Requests carry every entry as
// "native_advanced_settings".
//
// Thread-safe: entries live on the serial queue "com.zivire.vorov.n.native-ad-settings" (writes
// asynchronous, reads synchronous).

#include <map>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {
class DispatchQueue;
}

class GADNativeAdSettings {
public:
    static GADNativeAdSettings& sharedInstance();

    // Records {"template_id": adType, "uses_media_view": 0} unless the type has an entry already.
    void mediaViewUnavailableToRenderMediaContentForAdType(const std::string& adType);
    // Every entry, in ad-type order.
    platform::Value::Array nativeAdSettings() const;

private:
    GADNativeAdSettings();

    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::map<std::string, platform::Value::Dictionary> nativeAdSettings_;  // lock queue
};
