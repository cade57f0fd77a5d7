#pragma once
// The small "Ad" badge of a native ad: padded text, then the first attribution icon, as tall as
// the taller of the two. Hidden when there is neither icon nor text. Main thread only.

#include <memory>

#include "platform/ui/kit/UIView.h"

class GADNativeAdAttribution;
namespace platform {
class UILabel;
}

class GADNativeAdAttributionView : public platform::UIView {
public:
    // Builds the badge; use make() so that its constraints can be activated.
    static std::shared_ptr<GADNativeAdAttributionView> make(const GADNativeAdAttribution& attribution);
    GADNativeAdAttributionView();

    // An image view of the first icon, or an empty view when there is none.
    const std::shared_ptr<platform::UIView>& iconView() const { return iconView_; }
    const std::shared_ptr<platform::UILabel>& textView() const { return textView_; }

    void layoutSubviews() override;

private:
    void build(const GADNativeAdAttribution& attribution);

    std::shared_ptr<platform::UIView> iconView_;
    std::shared_ptr<platform::UILabel> textView_;
    std::shared_ptr<platform::UIView> textPaddingLeft_;
    std::shared_ptr<platform::UIView> textPaddingRight_;
};
