#include "ads/render/views/GADTestLabel.h"

#include "platform/ui/kit/UIFont.h"

namespace {
constexpr double kFontSize = 11;
constexpr double kHorizontalPadding = 6;
constexpr double kVerticalPadding = 2;
}  // namespace

GADTestLabel::GADTestLabel(const std::string& text) : platform::UILabel(platform::CGRectZero) {
    setText(text);
    setFont(platform::UIFont::boldSystemFontOfSize(kFontSize));
    setTextColor(platform::UIColor::white());
    setBackgroundColor(platform::UIColor::colorWithWhite(0, 0.6));
    setTextAlignment(platform::NSTextAlignment::Center);
    setNumberOfLines(1);
    sizeToFit();
    const platform::CGRect fitted = frame();
    setFrame(platform::CGRect{fitted.origin,
                              {fitted.size.width + 2 * kHorizontalPadding, fitted.size.height + 2 * kVerticalPadding}});
}

std::shared_ptr<GADTestLabel> GADCreateTestLabel(const std::shared_ptr<platform::UIView>& webView,
                                                 const std::optional<std::string>& text) {
    if (!webView) return nullptr;
    return std::make_shared<GADTestLabel>(text && !text->empty() ? *text : kGADTestLabelDefaultText);
}
