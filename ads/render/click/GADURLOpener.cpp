/*
 * Opens URLs through UIApplication on behalf of an ad, and tells whether a URL suits the browser
 * sheet. Both opener methods funnel into GADOpenURLWithApplication, which posts the leave notice,
 * queues the open and reports its result. The ad is held weakly across those steps, so it may
 * vanish before the result arrives.
 */
#include "ads/render/click/GADURLOpener.h"

#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/kit/UIApplication.h"

namespace {

constexpr const char* kUniversalLinksOnlyOption = "UIApplicationOpenURLOptionUniversalLinksOnly";
}  // namespace

void GADOpenURLWithApplication(const platform::URL& url, const std::shared_ptr<GADAdContent>& ad,
                               platform::Value::Dictionary options, std::function<void(bool success)> completion) {
    // Without an ad no notice is posted, but the URL is still opened.
    if (ad) GADPostNotification(kGADApplicationLeaveWillNotification, ad);
    std::weak_ptr<GADAdContent> weakAd = ad;
    // The closure is mutable so that the options and the completion can be moved onward; it runs
    // once.
    platform::OperationQueue::mainQueue()->addOperation(
        [url, options = std::move(options), completion = std::move(completion), weakAd]() mutable {
            platform::UIApplication::sharedApplication()->openURL(
                url.absoluteString(), std::move(options),
                [url, completion = std::move(completion), weakAd](bool success) {
                    if (!success) {
                        GADLogErrorEventWithFormat(nullptr, "Failed to open URL using UIApplication. URL %@",
                                                   url.absoluteString());
                        // Nothing opened: the application did not leave because of the ad.
                        if (auto ad = weakAd.lock()) GADPostNotification(kGADApplicationLeaveFailedNotification, ad);
                    }
                    // Runs after the failure notice, so observers hear of it before the caller
                    // does. openURL passes no completion, hence the check.
                    if (completion) completion(success);
                });
        });
}

GADURLOpener& GADURLOpener::sharedInstance() {
    // Deliberately never deleted, so it stays usable during process exit.
    static GADURLOpener* opener = new GADURLOpener();
    return *opener;
}

void GADURLOpener::openURL(const platform::URL& url, const std::shared_ptr<GADAdContent>& ad) {
    GADOpenURLWithApplication(url, ad, {}, nullptr);
}

void GADURLOpener::openDeepLinkURL(const platform::URL& url, const std::shared_ptr<GADAdContent>& ad,
                                   std::function<void(bool success)> completionHandler) {
    platform::Value::Dictionary options;
    // Without this option a web URL that no application claims would open in the browser and count
    // as success. With it the open fails, and the deep link handler records no click. Custom
    // schemes go without the option.
    if (GADURLHasScheme(url, "http") || GADURLHasScheme(url, "https")) options[kUniversalLinksOnlyOption] = true;
    GADOpenURLWithApplication(url, ad, std::move(options), std::move(completionHandler));
}

void GADRecordClickAndOpenURL(const platform::URL& url, const std::shared_ptr<GADAdContent>& ad,
                              const platform::Value::Dictionary& parameters) {
    // Recorded before the outcome is known, so a failed open still counts as a click.
    GADRecordAdClick(url, ad, parameters);
    GADURLOpener::sharedInstance().openURL(url, ad);
}

bool GADSafariViewControllerSupportsURL(const std::optional<platform::URL>& url) {
    if (!url) return false;
    for (const platform::Value& scheme :
         GADSettings::sharedInstance()->arrayForKey("gads:safariviewcontroller_supported_schemes")) {
        // A malformed entry is logged and skipped; later entries can still match.
        if (!scheme.isString()) {
            GADLogErrorEventWithFormat(nullptr, "Invalid scheme in GADSettingsKeySafariViewControllerSupportedSchemes %@",
                                       scheme.stringValue());
            continue;
        }
        // The first matching scheme settles the answer by whether the sheet's class exists. An
        // empty list gives false.
        if (GADURLHasScheme(*url, *scheme.asString())) {
            return platform::ClassRegistry::shared().classExists("SFSafariViewController");
        }
    }
    return false;
}
