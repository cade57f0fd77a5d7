#pragma once
// Takes the creative's "adMetadata" action and stores the metadata in the ad, then tells the
// bus ("com.zivire.mt.ad.metadata.change.did", the ad as object, {"name"?, "info"}). One of the
// ad's monitors: it holds the ad weakly and does nothing once the ad is gone. The action's "info"
// is the creative's JSON text of an object; anything else is reported and changes nothing.
// Handled on the main operation queue.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Value.h"

inline constexpr const char* kGADAdMetadataActionNotification = "com.zivire.ad.action.received.adMetadata";
inline constexpr const char* kGADAdMetadataChangeDidNotification = "com.zivire.mt.ad.metadata.change.did";

// Adopted by the ads that keep ad metadata (the full-screen ads).
class GADAdMetadataHolder {
public:
    virtual ~GADAdMetadataHolder() = default;
    virtual void setAdMetadata(platform::Value::Dictionary metadata) = 0;
};

class GADAdMetadataMonitor {
public:
    // `ad` is also the object posted with the change; `messageSource` posts the creative's actions.
    template <typename Ad>
    static std::shared_ptr<GADAdMetadataMonitor> make(const std::shared_ptr<Ad>& ad,
                                                      const std::shared_ptr<platform::Object>& messageSource) {
        return make(std::static_pointer_cast<platform::Object>(ad), std::static_pointer_cast<GADAdMetadataHolder>(ad),
                    messageSource);
    }
    static std::shared_ptr<GADAdMetadataMonitor> make(const std::shared_ptr<platform::Object>& ad,
                                                      const std::shared_ptr<GADAdMetadataHolder>& holder,
                                                      const std::shared_ptr<platform::Object>& messageSource);

    void handleAdMetadataNotification(const GADNotification& notification);

private:
    GADAdMetadataMonitor() = default;

    GADObserverCollection observers_;
    std::weak_ptr<platform::Object> ad_;
    std::weak_ptr<GADAdMetadataHolder> holder_;
};
