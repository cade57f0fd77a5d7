#pragma once
// The native ad view the out-of-context tester shows: a rounded, bordered card whose vertical
// stack holds three titled sections, the headline, the body (each the given empty text when the
// ad has none) and the ad's media, laid out from GADOutOfContextNativeAdLayout. The sections are
// the view's headline and body views and its media view, so that the ad registers them as its
// assets once it is set on the view.
// Main thread only.

#include <memory>
#include <vector>

#include "ads/native/views/GADNativeAdView.h"

class GADNativeAd;
namespace platform {
class UILabel;
class UIStackView;
}  // namespace platform

class GADOutOfContextNativeAdView : public GADNativeAdView {
public:
    // Built with a zero frame; the ad is not set on the view yet.
    static std::shared_ptr<GADOutOfContextNativeAdView> make(std::shared_ptr<GADNativeAd> nativeAd);

    const std::shared_ptr<GADNativeAd>& nativeAdProvider() const { return nativeAdProvider_; }
    const std::shared_ptr<platform::UIStackView>& mainStackView() const { return mainStackView_; }

    void layoutSubviews() override;

private:
    explicit GADOutOfContextNativeAdView(std::shared_ptr<GADNativeAd> nativeAd);
    void build();

    std::shared_ptr<GADNativeAd> nativeAdProvider_;
    std::shared_ptr<platform::UIStackView> mainStackView_;
    // The headline's and the body's, which wrap at the stack's width.
    std::vector<std::shared_ptr<platform::UILabel>> textLabels_;
};
