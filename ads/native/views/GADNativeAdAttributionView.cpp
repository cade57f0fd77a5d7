/*
 * Builds a one-row label of text followed by an optional icon, laid out by constraints. make
 * creates the view and then fills it through build, which must run once per view because it adds
 * new subviews each time. Two empty spacer views give the text its padding, and the left one also
 * ties the height of the row to its contents.
 */
#include "ads/native/views/GADNativeAdAttributionView.h"

#include "ads/native/ad/GADNativeAdAttribution.h"
#include "ads/native/ad/GADNativeAdImage.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"

using namespace platform;

// The spacers pad the text in proportion to its height.
static constexpr double kTextPaddingToHeightRatio = 0.37;

std::shared_ptr<GADNativeAdAttributionView> GADNativeAdAttributionView::make(const GADNativeAdAttribution& attribution) {
    auto view = std::make_shared<GADNativeAdAttributionView>();
    view->build(attribution);
    return view;
}

GADNativeAdAttributionView::GADNativeAdAttributionView() : UIView(CGRectZero) { setClipsToBounds(true); }

void GADNativeAdAttributionView::build(const GADNativeAdAttribution& attribution) {
    std::shared_ptr<UIImage> image;
    // Only the first icon is used; an empty list, a null entry or an icon without an image leaves
    // image null.
    if (!attribution.icons().empty() && attribution.icons().front()) image = attribution.icons().front()->image();
    NSLayoutConstraint::Array iconSize;
    if (image) {
        iconView_ = std::make_shared<UIImageView>(image);
        iconSize.push_back(iconView_->widthAnchor().constraintEqualToConstant(image->size().width));
        iconSize.push_back(iconView_->heightAnchor().constraintEqualToConstant(image->size().height));
    } else {
        // The visual format below names _iconView, so an empty view stands in when there is no
        // image.
        iconView_ = UIView::make();
    }
    iconView_->setClipsToBounds(true);
    textView_ = std::make_shared<UILabel>();
    textPaddingLeft_ = UIView::make();
    textPaddingRight_ = UIView::make();
    // The views join the hierarchy before any constraint is activated, since a constraint between
    // views needs a common ancestor.
    for (const auto& view : {iconView_, std::static_pointer_cast<UIView>(textView_), textPaddingLeft_, textPaddingRight_}) {
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        addSubview(view);
    }
    const std::map<std::string, NSLayoutItem> views{{"_iconView", iconView_},
                                                    {"_textView", textView_},
                                                    {"_textPaddingLeft", textPaddingLeft_},
                                                    {"_textPaddingRight", textPaddingRight_}};
    NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(
        "H:|[_textPaddingLeft][_textView][_textPaddingRight][_iconView]|", NSLayoutFormatAlignAllCenterY, {}, views));
    // The left spacer fills the full height and, by the next rule, is at least as tall as the text
    // and the icon. The taller of the two therefore sets the minimum: text 14 high and an icon 18
    // high give a row of at least 18.
    NSLayoutConstraint::activateConstraints(
        NSLayoutConstraint::constraintsWithVisualFormat("V:|[_textPaddingLeft]|", 0, {}, views));
    NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(
        "V:[_textPaddingLeft(>=_textView,>=_iconView)]", 0, {}, views));
    // Text 20 high gives each spacer a width of 20 times 0.37, or 7.4, so the padding grows with
    // the font.
    NSLayoutConstraint::activateConstraints(
        {textPaddingLeft_->widthAnchor().constraintEqualToAnchorMultiplier(textView_->heightAnchor(),
                                                                           kTextPaddingToHeightRatio),
         textPaddingRight_->widthAnchor().constraintEqualToAnchorMultiplier(textView_->heightAnchor(),
                                                                            kTextPaddingToHeightRatio)});
    textView_->setText(attribution.text());
    textView_->setFont(attribution.font());
    textView_->setTextColor(attribution.textColor());
    setBackgroundColor(attribution.backgroundColor());
    if (!iconSize.empty()) NSLayoutConstraint::activateConstraints(iconSize);
    setHidden(attribution.icons().empty() && attribution.text().empty());
}

void GADNativeAdAttributionView::layoutSubviews() {
    UIView::layoutSubviews();
    layer()->setCornerRadius(3.0);
    layer()->setMasksToBounds(true);
}
