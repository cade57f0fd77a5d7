/*
 * Builds the test badge in a fixed order: style, text and font, size, then position. The label
 * adds its insets to the size the base class measures and takes the same insets off when drawing,
 * so both overrides must share one constant or the text would not fit its plate. The host view is
 * only read for its bounds.
 */
#include "ads/render/views/GADTestLabel.h"

#include "platform/ui/kit/UIFont.h"

namespace {

constexpr double kFontSize = 15;
constexpr double kTopMargin = 4;

// Text measuring 70 x 18 gives a label of 102 x 34.
platform::CGSize withInsets(platform::CGSize size) {
    const platform::UIEdgeInsets& insets = GADTestLabel::kTextInsets;
    return {size.width + insets.left + insets.right, size.height + insets.top + insets.bottom};
}

// Channels run from 0 to 255 and are scaled to 0 to 1; alpha is already in that range.
platform::CGColor rgb(int red, int green, int blue, double alpha = 1) {
    return platform::CGColor{red / 255.0, green / 255.0, blue / 255.0, alpha};
}

}  // namespace

platform::CGRect GADTestLabel::textDrawingRect(platform::CGRect bounds) const {
    return platform::UIEdgeInsetsInsetRect(bounds, kTextInsets);
}

platform::CGSize GADTestLabel::sizeThatFits(platform::CGSize size) const {
    return withInsets(platform::UILabel::sizeThatFits(size));
}

std::shared_ptr<GADTestLabel> GADCreateTestLabel(const std::shared_ptr<platform::UIView>& hostView,
                                                 const std::optional<std::string>& text) {
    if (!hostView) return nullptr;
    auto label = std::make_shared<GADTestLabel>();
    const auto& layer = label->layer();
    layer->setBackgroundColor(rgb(32, 33, 36));
    label->setOpaque(true);
    // The radius rounds the layer's own background without masking, which would cut off the shadow
    // as well.
    layer->setCornerRadius(4);
    layer->setShadowColor(platform::CGColor::black());
    layer->setShadowOffset({0, 1});
    layer->setShadowRadius(2);
    layer->setShadowOpacity(0.4);

    label->setTextColor(platform::UIColor::fromCGColor(rgb(218, 220, 224)));
    // An empty text counts as given; only an absent one takes the default.
    label->setText(text ? *text : std::string(kGADTestLabelDefaultText));
    label->setFont(platform::UIFont::systemFontOfSize(kFontSize));
    // Needs the text and font set above, and must come before the centring, which reads the
    // resulting height.
    label->sizeToFit();

    const platform::CGRect hostBounds = hostView->bounds();
    // A new label starts at the origin, so its centre is half its height down: a height of 34
    // gives 17, then 21 with the margin, leaving the top edge at 4.
    label->setCenter({platform::CGRectGetMidX(hostBounds), label->center().y + kTopMargin});
    label->setAutoresizingMask(platform::UIViewAutoresizingFlexibleLeftMargin |
                               platform::UIViewAutoresizingFlexibleRightMargin |
                               platform::UIViewAutoresizingFlexibleBottomMargin);
    return label;
}
