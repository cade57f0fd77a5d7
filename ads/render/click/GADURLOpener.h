#pragma once
// The one place where the SDK hands a URL to the system. Every open for an ad is announced
// first ("com.zivire.mt.ad.application-leave.will"), synchronously, before the system is asked;
// the system open itself runs on a later turn of the main operation queue. An open that fails
// is announced again ("com.zivire.mt.ad.application-leave.fail.did"), so that the application
// is not taken as having left because of the ad.

#include <functional>
#include <memory>
#include <optional>

#include "ads/core/events/GADApplicationLeaveNotification.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

class GADAdContent;

void GADOpenURLWithApplication(const platform::URL& url, const std::shared_ptr<GADAdContent>& ad,
                               platform::Value::Dictionary options, std::function<void(bool success)> completion);

class GADURLOpener {
public:
    static GADURLOpener& sharedInstance();
    void openURL(const platform::URL& url, const std::shared_ptr<GADAdContent>& ad);
    // Web URLs open only when an installed application claims them as universal links.
    void openDeepLinkURL(const platform::URL& url, const std::shared_ptr<GADAdContent>& ad,
                         std::function<void(bool success)> completionHandler);
};

// Records the click, then opens the URL through the system.
void GADRecordClickAndOpenURL(const platform::URL& url, const std::shared_ptr<GADAdContent>& ad,
                              const platform::Value::Dictionary& parameters);

// True when the system browser sheet exists and may show the URL's scheme.
bool GADSafariViewControllerSupportsURL(const std::optional<platform::URL>& url);
