#pragma once
// The common base of the native ads an ad loader hands out. The loader makes the class the
// internal ad names (platform::ClassRegistry) and initialises it from the internal ad; GADNativeAd
// and GADCustomNativeAd decide which delegate call receives it. Either can be set on a native ad
// view, which shows its media content and AdChoices and reports whether the media was shown.

#include <memory>
#include <optional>
#include <string>

#include "ads/native/views/GADNativeAdViewContent.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace platform {
class UIViewController;
}
class GADInternalNativeAd;
class GADMediaContentDisplaying;
class GADResponseInfo;

class GADPublicNativeAd : public platform::Object, public GADNativeAdViewContent {
public:
    ~GADPublicNativeAd() override;

    // Keeps both and wraps the assets' media content for the application.
    virtual void initWithInternalNativeAd(std::shared_ptr<GADInternalNativeAd> internalAd,
                                          std::shared_ptr<const GADResponseInfo> responseInfo);
    std::shared_ptr<GADInternalNativeAd> internalNativeAd() const override { return internalAd_; }
    // Reported as a public call of the ad's own class.
    std::shared_ptr<const GADResponseInfo> responseInfo() const;
    std::shared_ptr<platform::UIViewController> rootViewController() const { return rootViewController_.lock(); }
    // Also points the ad's view controller provider at the controller, on the main thread.
    void setRootViewController(const std::shared_ptr<platform::UIViewController>& controller);

    // GADNativeAdViewContent.
    std::shared_ptr<GADMediaContent> mediaContent() const override { return mediaContent_; }
    // Made once: the attribution badge, else the assets' own AdChoices view. Main thread.
    std::shared_ptr<platform::UIView> adChoicesContentView() const override;
    // An ad that goes after a report that its media was not shown tells the native ad settings.
    void reportIsMediaContentRendered(bool rendered) override;

    std::shared_ptr<GADMediaContentDisplaying> internalMediaContent() const;

    // The internal ad's click and impression notifications with the given user info; nothing
    // without an internal ad.
    void postDidReceiveUnapprovedClickNotificationWithUserInfo(const platform::Value::Dictionary& userInfo);
    void postDidMakeImpressionNotificationWithUserInfo(const platform::Value::Dictionary& userInfo);

protected:
    // `publicClassName` names the ad in its public-API log lines; `adType` is the native ad type
    // ("6", "3") the media report is made for.
    GADPublicNativeAd(const char* publicClassName, const char* adType);
    // Passes the text with the internal ad's event context to the public-API log.
    void logAPI(const std::string& text) const;
    // The response information, read without a public-API log line.
    const std::shared_ptr<const GADResponseInfo>& storedResponseInfo() const { return responseInfo_; }

private:
    const char* const publicClassName_;
    const char* const adType_;
    std::shared_ptr<GADInternalNativeAd> internalAd_;
    std::shared_ptr<const GADResponseInfo> responseInfo_;
    std::weak_ptr<platform::UIViewController> rootViewController_;
    std::shared_ptr<GADMediaContent> mediaContent_;
    mutable std::shared_ptr<platform::UIView> adChoicesContentView_;
    bool mediaContentStatusReported_ = false;
    bool mediaContentRendered_ = false;
};
