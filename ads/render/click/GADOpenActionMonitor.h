#pragma once
// Where a clicked creative's requests to go somewhere end up, for one ad: a landing page in the
// in-app browser or the system browser sheet, an application or any URL the system opens, the
// SMS and mail composers, or a bare click ping. For each it decides whether the auto-click gate
// is asked first, whether click signals decorate the URL, whether a store URL goes to the in-app
// store instead (directly, or after following the URL's redirects) and when the click is
// recorded.
// Main thread only; the observers hold the monitor weakly.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ads/core/events/GADNativeAdTrackViewNotification.h"
#include "ads/core/events/GADObserverCollection.h"
#include "platform/net/URL.h"

class GADAdContent;
class GADClickProtection;
namespace platform {
class UIView;
}

inline constexpr const char* kGADAdapterClickNotification = "com.zivire.ad.adapter-click.did";
inline constexpr const char* kGADOpenInAppStoreAction = "com.zivire.ad.action.received.open.in_app_store";

class GADOpenActionMonitor : public std::enable_shared_from_this<GADOpenActionMonitor> {
public:
    // `storeKitParameters`: "gad_url_patterns" (array of patterns) and "gad_match_redirect".
    static std::shared_ptr<GADOpenActionMonitor> make(const std::shared_ptr<GADAdContent>& ad,
                                                      const std::shared_ptr<platform::Object>& messageSource,
                                                      const std::shared_ptr<platform::UIView>& adView,
                                                      std::shared_ptr<GADClickProtection> clickProtection,
                                                      const platform::Value::Dictionary& storeKitParameters,
                                                      bool shouldCallNativeClickDelegate);

    bool URLRedirectInProgress() const { return URLRedirectInProgress_; }
    platform::Value::Dictionary actionParametersWithNotification(const GADNotification& notification) const;

private:
    GADOpenActionMonitor() = default;
    void registerObservers();

    void handleOpenBrowserAction(const GADNotification& notification);
    void handleOpenSafariAction(const GADNotification& notification);
    void handleOpenApplicationAction(const GADNotification& notification);
    void handleOpenApplicationWithURL(const std::optional<platform::URL>& url,
                                      const std::optional<platform::URL>& navigationURL,
                                      const GADNotification& notification);
    void handlePingClickURLAction(const GADNotification& notification);
    void handleSMSAction(const GADNotification& notification);
    void handleMailAction(const GADNotification& notification);
    void openSafariViewControllerToURL(const platform::URL& url, const platform::Value::Dictionary& parameters);
    void followRedirectsOf(const platform::URL& url, const platform::Value::Dictionary& storeUserInfo,
                           const platform::Value::Dictionary& parameters);
    // The auto-click gate, with the notification's "url" and "src_url".
    bool clickAllowed(const GADNotification& notification) const;
    platform::URL decorated(const platform::URL& url) const;
    std::shared_ptr<platform::UIView> adView() const;

    std::weak_ptr<GADAdContent> ad_;
    GADObserverCollection observers_;
    std::shared_ptr<GADClickProtection> clickProtection_;
    std::weak_ptr<platform::Object> messageSource_;
    std::vector<std::string> appStoreURLPatterns_;
    bool matchURLRedirects_ = false;
    bool URLRedirectInProgress_ = false;
    // Replaced from the poster's thread when a native ad tracks another view.
    mutable std::mutex adViewLock_;
    std::weak_ptr<platform::UIView> adView_;
    bool shouldCallNativeClickDelegate_ = false;
};

// "u"-style URL of a notification's user info or parameters: the value made into a URL.
std::optional<platform::URL> GADURLForKey(const platform::Value::Dictionary& dictionary, const char* key);
// The action's "parameters"; on the native click path {"nc": YES} lies under them (theirs win).
platform::Value::Dictionary GADClickActionParameters(const GADNotification& notification,
                                                     bool shouldCallNativeClickDelegate);
