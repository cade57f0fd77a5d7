#pragma once
// What a native ad shows, as its asset source answers it: the SDK's own assets (GADNativeAdAssets)
// or a mediated ad's. Every answer may be missing.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "ads/native/ad/GADMuteThisAdReason.h"
#include "ads/native/ad/GADNativeAdAttribution.h"
#include "ads/native/ad/GADNativeAdImage.h"
#include "ads/request/render/GADDecimalNumber.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

namespace platform {
class UIView;
}
// The media-content protocol a media view shows (the native media folder defines it).
class GADMediaContentDisplaying;

// A custom native ad's asset: a text or an image.
using GADNativeCustomAsset = std::variant<std::string, std::shared_ptr<GADNativeAdImage>>;
using GADNativeCustomAssets = std::map<std::string, GADNativeCustomAsset>;

class GADNativeAdAssetsDataSource {
public:
    virtual ~GADNativeAdAssetsDataSource() = default;

    virtual std::optional<std::string> headline() const = 0;
    virtual std::optional<std::string> callToAction() const = 0;
    virtual std::shared_ptr<GADNativeAdImage> icon() const = 0;
    virtual std::optional<std::string> body() const = 0;
    virtual std::optional<GADNativeAdImages> images() const = 0;
    virtual std::optional<GADDecimalNumber> starRating() const = 0;
    virtual std::optional<std::string> store() const = 0;
    virtual std::optional<std::string> price() const = 0;
    virtual std::optional<std::string> advertiser() const = 0;
    virtual std::shared_ptr<platform::UIView> adChoicesView() const = 0;
    virtual std::shared_ptr<GADNativeAdAttribution> attribution() const = 0;
    virtual std::shared_ptr<GADMediaContentDisplaying> mediaContent() const = 0;
    virtual std::optional<platform::Value::Dictionary> extraAssets() const = 0;
    virtual std::optional<GADNativeCustomAssets> customAssets() const = 0;
    virtual std::optional<platform::URL> muteThisAdDefaultMuteURL() const = 0;
    virtual std::optional<GADMuteThisAdReasons> muteThisAdReasons() const = 0;
};
