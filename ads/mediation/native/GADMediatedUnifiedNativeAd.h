#pragma once
// The native ad object an adapter or a custom event hands over: the SDK reads its assets and
// tells it what happened to the ad (its views, the impression, clicks). It is the adapter's own
// object and the sender of the events the adapter reports about it.
//
// The getters are required. The other methods are optional: a void one is called only when its
// implements...() answers true; a value one that returns none counts as not implemented.
// Calls come on the main thread, except the getters, which may come from any thread.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ads/native/ad/GADNativeAdImage.h"
#include "ads/request/render/GADDecimalNumber.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace platform {
class UIView;
class UIViewController;
}  // namespace platform

class GADMediatedUnifiedNativeAd : public platform::Object {
public:
    // Asset name to view, in registration order.
    using AssetViews = std::vector<std::pair<std::string, std::shared_ptr<platform::UIView>>>;

    virtual std::optional<std::string> headline() const = 0;
    virtual std::optional<GADNativeAdImages> images() const = 0;
    virtual std::optional<std::string> body() const = 0;
    virtual std::shared_ptr<GADNativeAdImage> icon() const = 0;
    virtual std::optional<std::string> callToAction() const = 0;
    virtual std::optional<GADDecimalNumber> starRating() const = 0;
    virtual std::optional<std::string> store() const = 0;
    virtual std::optional<std::string> price() const = 0;
    virtual std::optional<std::string> advertiser() const = 0;
    virtual std::optional<platform::Value::Dictionary> extraAssets() const = 0;

    virtual bool implementsDidRenderInView() const { return false; }
    virtual void didRenderInView(const std::shared_ptr<platform::UIView>& /*view*/, const AssetViews& /*clickable*/,
                                 const AssetViews& /*nonclickable*/,
                                 const std::shared_ptr<platform::UIViewController>& /*viewController*/) {}
    virtual bool implementsDidRecordImpression() const { return false; }
    virtual void didRecordImpression() {}
    virtual bool implementsDidRecordClick() const { return false; }
    virtual void didRecordClickOnAssetWithName(const std::string& /*assetName*/,
                                               const std::shared_ptr<platform::UIView>& /*view*/,
                                               const std::shared_ptr<platform::UIViewController>& /*viewController*/) {}
    virtual bool implementsDidUntrackView() const { return false; }
    virtual void didUntrackView(const std::shared_ptr<platform::UIView>& /*view*/) {}

    virtual std::shared_ptr<platform::UIView> adChoicesView() const { return nullptr; }
    virtual std::shared_ptr<platform::UIView> mediaView() const { return nullptr; }
    virtual std::optional<bool> hasVideoContent() const { return std::nullopt; }
    virtual std::optional<double> mediaContentAspectRatio() const { return std::nullopt; }
    // Seconds.
    virtual std::optional<double> duration() const { return std::nullopt; }
    virtual std::optional<double> currentTime() const { return std::nullopt; }
};
