#pragma once
// What a native ad view needs of the public native ad set on it: the internal ad it registers,
// the AdChoices content view to place, the media content to show, and where to report whether
// the media content is shown.

#include <memory>

class GADInternalNativeAd;
class GADMediaContent;
namespace platform {
class UIView;
}

class GADNativeAdViewContent {
public:
    virtual ~GADNativeAdViewContent() = default;
    virtual std::shared_ptr<GADInternalNativeAd> internalNativeAd() const = 0;
    virtual std::shared_ptr<platform::UIView> adChoicesContentView() const = 0;
    virtual std::shared_ptr<GADMediaContent> mediaContent() const = 0;
    virtual void reportIsMediaContentRendered(bool rendered) = 0;
};
