#pragma once
// The native ads an ad loader hands out. A native renderer answers with a GADInternalNativeAd that
// names its public class; the loader makes that class by name (platform::ClassRegistry) and
// initialises it from the internal ad. The native ad classes derive from GADNativeAd or
// GADCustomNativeAd, which decides the delegate call that receives them.

#include <memory>
#include <string>

#include "ads/native/ad/GADInternalNativeAd.h"
#include "platform/foundation/Object.h"

namespace platform {
class UIViewController;
}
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
    void setRootViewController(const std::shared_ptr<platform::UIViewController>& controller) {
        rootViewController_ = controller;
    }

private:
    std::shared_ptr<GADInternalNativeAd> internalAd_;
    std::shared_ptr<const GADResponseInfo> responseInfo_;
    std::weak_ptr<platform::UIViewController> rootViewController_;
};

class GADNativeAd : public GADPublicNativeAd {};
class GADCustomNativeAd : public GADPublicNativeAd {};
