#pragma once
// Sends the user to the store without leaving the application, for one ad: the product sheet
// (shown at once while it loads, or once it has loaded), and sheets prefetched by the creative.
// The click is recorded when the sheet is shown; when the sheet cannot show its product, the
// creative's fallback URL opens outside. A sheet that fails while already shown has had its
// click recorded: the fallback then opens without recording another.
// Main thread only; the observers hold the monitor weakly.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/net/URL.h"
#include "platform/sheets/SKStoreProductViewController.h"

class GADAdContent;
class GADClickProtection;
class GADJavascriptEvaluating;
namespace platform {
class UIView;
}

inline constexpr const char* kGADAppStoreCloseNotification = "com.zivire.appstore.close.did";

// The delegate of every product sheet the SDK shows: dismisses it and announces the close.
class GADSKStoreProductViewControllerDelegate : public platform::SKStoreProductViewControllerDelegate {
public:
    static const std::shared_ptr<GADSKStoreProductViewControllerDelegate>& sharedInstance();
    void productViewControllerDidFinish(platform::SKStoreProductViewController& controller) override;
};

class GADInAppStoreMonitor : public std::enable_shared_from_this<GADInAppStoreMonitor> {
public:
    template <typename Source>
    static std::shared_ptr<GADInAppStoreMonitor> make(const std::shared_ptr<GADAdContent>& ad,
                                                      const std::shared_ptr<platform::UIView>& view,
                                                      const std::shared_ptr<Source>& messageSource,
                                                      std::shared_ptr<GADClickProtection> clickProtection,
                                                      const platform::Value::Dictionary& storeKitParameters,
                                                      bool shouldCallNativeClickDelegate) {
        return make(ad, view, std::static_pointer_cast<platform::Object>(messageSource),
                    std::static_pointer_cast<GADJavascriptEvaluating>(messageSource), std::move(clickProtection),
                    storeKitParameters, shouldCallNativeClickDelegate);
    }
    static std::shared_ptr<GADInAppStoreMonitor> make(const std::shared_ptr<GADAdContent>& ad,
                                                      const std::shared_ptr<platform::UIView>& view,
                                                      const std::shared_ptr<platform::Object>& messageSource,
                                                      const std::shared_ptr<GADJavascriptEvaluating>& evaluator,
                                                      std::shared_ptr<GADClickProtection> clickProtection,
                                                      const platform::Value::Dictionary& storeKitParameters,
                                                      bool shouldCallNativeClickDelegate);

    size_t cachedSheetCount() const { return cachedStoreProductViewController_.size(); }

private:
    GADInAppStoreMonitor() = default;
    void handleOpenInAppStoreAction(const GADNotification& notification);
    void handleFetchInAppStoreAction(const GADNotification& notification);
    void openInAppStore(const std::string& productID, const std::optional<platform::URL>& fallbackURL,
                        bool shouldWaitForFetch, const std::optional<platform::Value::Dictionary>& creativeParameters,
                        const platform::Value::Dictionary& parameters);
    // The "fullscreen_params" group with the item and the creative's parameters, normalised.
    platform::Value::Dictionary productParameters(const std::string& productID,
                                                  const std::optional<platform::Value::Dictionary>& creative) const;
    void sendSDKEvent(const char* name) const;

    std::weak_ptr<platform::UIView> view_;
    std::weak_ptr<GADAdContent> ad_;
    std::weak_ptr<platform::Object> messageSource_;
    std::weak_ptr<GADJavascriptEvaluating> evaluator_;
    std::shared_ptr<GADClickProtection> clickProtection_;
    GADObserverCollection observers_;
    std::map<std::string, std::shared_ptr<platform::SKStoreProductViewController>> cachedStoreProductViewController_;
    platform::Value::Dictionary storeKitParameters_;
    bool shouldCallNativeClickDelegate_ = false;
};

// A mutable copy of the group, else of "gen_params", else empty.
platform::Value::Dictionary GADStoreKitParametersForGroup(const platform::Value::Dictionary& storeKitParameters,
                                                          const char* group);
// Without "app_store_unique_id"; the nonce as a UUID when it parses as one, else left out.
platform::Value::Dictionary GADNormalizeStoreKitParameters(platform::Value::Dictionary parameters);
