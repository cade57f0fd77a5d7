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
#include "platform/sheets/SKAdNetwork.h"
#include "platform/sheets/SKOverlay.h"
#include "platform/sheets/SKStoreProductViewController.h"

class GADAdContent;
class GADClickProtection;
class GADJavascriptEvaluating;
namespace platform {
class UIView;
}

inline constexpr const char* kGADAppStoreCloseNotification = "com.zivire.appstore.close.did";
inline constexpr const char* kGADOverlayInteractNotification = "com.zivire.mt.ad.overlay.interact.did";

// The delegate of every product sheet the SDK shows: dismisses it and announces the close.
class GADSKStoreProductViewControllerDelegate : public platform::SKStoreProductViewControllerDelegate {
public:
    static const std::shared_ptr<GADSKStoreProductViewControllerDelegate>& sharedInstance();
    void productViewControllerDidFinish(platform::SKStoreProductViewController& controller) override;
};

// The overlay banner and the ad-network impression are part of the same monitor: each overlay
// and impression event reaches the creative as an SDK event and the lifecycle pings as an
// overlay-interaction notice ("interaction_type", "app_id", "url_ping_triggers", "error").
class GADInAppStoreMonitor : public std::enable_shared_from_this<GADInAppStoreMonitor>,
                             public platform::SKOverlayDelegate {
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

    ~GADInAppStoreMonitor() override;
    size_t cachedSheetCount() const { return cachedStoreProductViewController_.size(); }
    const std::shared_ptr<platform::SKAdImpression>& skImpression() const { return skImpression_; }

    void storeOverlayDidFailToLoad(platform::SKOverlay& overlay, const platform::Error& error) override;
    void storeOverlayDidFinishPresentation(platform::SKOverlay& overlay) override;
    void storeOverlayDidFinishDismissal(platform::SKOverlay& overlay) override;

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
    void sendSDKEvent(const char* name, const std::optional<platform::Value::Dictionary>& parameters = std::nullopt) const;
    void registerOverlayAndImpressionObservers();

    // Overlay.
    void handleShowSKOverlayAction(const GADNotification& notification);
    void handleCloseSKOverlay();
    void handleSKOverlayDismiss();
    void resetSKOverlayState();
    // `text` goes to the creative and into the error; `logLine` (when given) is what the log says.
    void failOverlay(const std::string& text, const std::optional<std::string>& appID, const std::string& logLine = {});
    void postOverlayEventWithType(const std::string& type, const std::optional<std::string>& appID,
                                  const std::optional<platform::Error>& error);
    void handleWindowDidBecomeKey(const std::string& windowClassName);
    void handleDidEnterBackground();

    // Impression.
    void startSKAdNetworkImpression(const std::optional<platform::Value::Dictionary>& parameters);
    void endSKAdNetworkImpression();
    void maybeRetrySKAdImpression();
    void logSKAdImpressionEvent(const char* name, const std::optional<platform::Value::Dictionary>& parameters);
    struct ImpressionCall {
        const char* logFormat;
        const char* errorEvent;
        const char* errorType;
        std::function<void(GADInAppStoreMonitor& self, const std::string& item, bool succeeded)> then;
    };
    void reportImpressionCall(const std::shared_ptr<platform::SKAdImpression>& impression,
                              const std::optional<platform::Error>& error, const ImpressionCall& call);

    std::weak_ptr<platform::UIView> view_;
    std::weak_ptr<GADAdContent> ad_;
    std::weak_ptr<platform::Object> messageSource_;
    std::weak_ptr<GADJavascriptEvaluating> evaluator_;
    std::shared_ptr<GADClickProtection> clickProtection_;
    GADObserverCollection observers_;
    std::map<std::string, std::shared_ptr<platform::SKStoreProductViewController>> cachedStoreProductViewController_;
    platform::Value::Dictionary storeKitParameters_;
    int64_t SKAdImpressionRetriesRemaining_ = 0;
    bool viewVisible_ = false;
    std::shared_ptr<platform::SKAdImpression> skImpression_;
    bool adIntermissionWillEndObserved_ = false;
    bool shouldCallNativeClickDelegate_ = false;
    std::weak_ptr<platform::SKOverlay> weakSKOverlay_;
    std::shared_ptr<platform::SKOverlay> presentingSKOverlay_;  // until its presentation is reported
    std::weak_ptr<platform::UIWindowScene> SKOverlayWindowScene_;
    std::string SKOverlayAppID_;
    std::optional<platform::Value::Dictionary> SKOverlayURLPingTriggers_;
    bool SKOverlayWindowActive_ = false;
    bool didSendSKOverlayBackgroundEvent_ = false;
    bool didCallSKOverlayProgrammaticDismiss_ = false;
    double lastSKOverlayInteractionTime_ = 0;
};

// A mutable copy of the group, else of "gen_params", else empty.
platform::Value::Dictionary GADStoreKitParametersForGroup(const platform::Value::Dictionary& storeKitParameters,
                                                          const char* group);
// Without "app_store_unique_id"; the nonce as a UUID when it parses as one, else left out.
platform::Value::Dictionary GADNormalizeStoreKitParameters(platform::Value::Dictionary parameters);
