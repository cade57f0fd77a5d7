#pragma once
// The common base of the native ads an ad loader hands out. The loader makes the class the
// internal ad names (platform::ClassRegistry) and initialises it from the internal ad; GADNativeAd
// and GADCustomNativeAd decide which delegate call receives it.

#include <memory>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace platform {
class UIViewController;
}
class GADInternalNativeAd;
class GADResponseInfo;

class GADPublicNativeAd : public platform::Object {
public:
    virtual void initWithInternalNativeAd(std::shared_ptr<GADInternalNativeAd> internalAd,
                                          std::shared_ptr<const GADResponseInfo> responseInfo) {
        internalAd_ = std::move(internalAd);
        responseInfo_ = std::move(responseInfo);
    }
    const std::shared_ptr<GADInternalNativeAd>& internalNativeAd() const { return internalAd_; }
    const std::shared_ptr<const GADResponseInfo>& responseInfo() const { return responseInfo_; }
    std::shared_ptr<platform::UIViewController> rootViewController() const { return rootViewController_.lock(); }
    // Also points the ad's view controller provider at the controller, on the main thread.
    void setRootViewController(const std::shared_ptr<platform::UIViewController>& controller);

    // The internal ad's click and impression notifications with the given user info; nothing
    // without an internal ad.
    void postDidReceiveUnapprovedClickNotificationWithUserInfo(const platform::Value::Dictionary& userInfo);
    void postDidMakeImpressionNotificationWithUserInfo(const platform::Value::Dictionary& userInfo);

private:
    std::shared_ptr<GADInternalNativeAd> internalAd_;
    std::shared_ptr<const GADResponseInfo> responseInfo_;
    std::weak_ptr<platform::UIViewController> rootViewController_;
};
