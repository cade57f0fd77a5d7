/*
 * Builds the card once, in make, and then keeps its heights right as its width and media change.
 * Each section is a vertical stack with a title above its content, and the main stack holds the
 * sections. Heights settle over several layout passes: layoutSubviews gives the texts their
 * wrapping width, MediaContainerView reports the height its media view was given, and both call
 * remeasureStacksAbove so that the stacks measure again. Each of them does so only when its value
 * has changed, which is what brings the passes to an end.
 */
#include "ads/devtools/ooct/GADOutOfContextNativeAdView.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "ads/core/ui/GADLayoutHelpers.h"
#include "ads/devtools/ooct/GADOutOfContextNativeAdLayout.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/native/media/GADMediaContent.h"
#include "ads/native/media/GADMediaView.h"
#include "platform/ui/animation/CALayer.h"
#include "platform/ui/kit/TextMetrics.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIStackView.h"

using namespace platform;

namespace {

constexpr UIColor kBorderColor = UIColor::colorWithWhite(2.0 / 3);
constexpr UIColor kTitleColor = UIColor::colorWithWhite(1.0 / 3);
constexpr float kRequiredPriority = 1000;
constexpr float kDefaultHorizontalPriority = 750;

// The stacks from `view` up to the ad view measure their arranged views again, and the ad view's
// container places it again for its new height.
void remeasureStacksAbove(UIView& view) {
    // Walks up from the changed view, since each enclosing stack has a size that depends on the
    // one inside it. The walk ends at the ad view, or at the topmost view if the section is not in
    // an ad view yet.
    for (auto above = view.superview(); above; above = above->superview()) {
        above->invalidateIntrinsicContentSize();
        above->setNeedsLayout();
        if (dynamic_cast<GADOutOfContextNativeAdView*>(above.get())) {
            if (auto container = above->superview()) container->setNeedsLayout();
            return;
        }
    }
}

// Holds the media view and is as tall as it. The stacks around it lay it out by frames, so it
// tells them the media view's height, once constraints have placed that, as its own intrinsic
// height.
class MediaContainerView : public UIView {
public:
    explicit MediaContainerView(std::shared_ptr<GADMediaView> mediaView) : mediaView_(mediaView) {}

    // Only the height is reported; the width is left to the surrounding stack.
    CGSize intrinsicContentSize() const override { return {UIViewNoIntrinsicMetric, height_}; }

    void layoutSubviews() override {
        // Must run before the frame is read, so that the height is that of the current pass.
        UIView::layoutSubviews();
        auto mediaView = mediaView_.lock();
        const double height = mediaView ? mediaView->frame().size.height : 0;
        // Ends the cycle of layout and remeasuring. If the media view grows from 0 to 180, the
        // first pass stores 180 and asks for another; that one finds 180 again and stops.
        if (height == height_) return;
        height_ = height;
        remeasureStacksAbove(*this);
    }

private:
    std::weak_ptr<GADMediaView> mediaView_;
    double height_ = 0;
};

std::shared_ptr<UIStackView> sectionStack(const std::vector<std::shared_ptr<UIView>>& views, double spacing) {
    auto stack = UIStackView::makeWithArrangedSubviews(views);
    stack->setAxis(UILayoutConstraintAxis::Vertical);
    stack->setSpacing(spacing);
    return stack;
}

std::shared_ptr<UILabel> titleLabel(const std::string& title, const GADOutOfContextNativeAdLayout& layout) {
    auto label = std::make_shared<UILabel>();
    label->setTextColor(kTitleColor);
    label->setFont(layout.titleFont);
    // A required priority makes the texts and the media give way before a title is cut.
    label->setContentCompressionResistancePriority(kRequiredPriority, UILayoutConstraintAxis::Vertical);
    label->setText(title);
    return label;
}

// A titled section with the ad's text, or the empty text when the ad has none.
std::shared_ptr<UIStackView> textSection(const std::string& title, const std::optional<std::string>& text,
                                         long lines, float compressionResistance,
                                         const GADOutOfContextNativeAdLayout& layout) {
    auto label = std::make_shared<UILabel>();
    label->setTextColor(UIColor::black());
    label->setFont(layout.textFont);
    // An empty string counts as a missing text, so the section is never blank unless the setting
    // is.
    label->setText(text && !text->empty() ? *text : layout.textWhenEmpty);
    label->setNumberOfLines(lines);
    label->setContentCompressionResistancePriority(compressionResistance, UILayoutConstraintAxis::Vertical);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(layout.textMinimumScaleFactor);
    // Never shorter than the text at the smallest size it may shrink to.
    const double scale = layout.textMinimumScaleFactor == 0 ? 1 : layout.textMinimumScaleFactor;
    // Taken from the label, not from the layout, because layout.textFont may be empty and the
    // label then uses its default font.
    const UIFont font = label->effectiveFont();
    // With a 16 point font and a scale of 0.5 the text is measured at 8 points, using the same
    // line limit as the label.
    const double smallest =
        TextMetrics::sizeOfText(label->text().value_or(""), font.fontWithSize(font.pointSize() * scale), 0,
                                static_cast<size_t>(lines))
            .height;
    // The text label has to stay last: build picks it out as the section's last arranged view.
    auto section = sectionStack({titleLabel(title, layout), label}, layout.minorStackSpacing);
    // The section gets the same resistance as its label, so that the main stack squeezes it no
    // more readily than the text inside.
    section->setContentCompressionResistancePriority(compressionResistance, UILayoutConstraintAxis::Vertical);
    // The priority above lets the label be compressed, and this constraint sets where that stops.
    // Rounding up turns a height of 9.2 into 10, so no part of a line is cut off.
    label->heightAnchor().constraintGreaterThanOrEqualToConstant(std::ceil(smallest))->setActive(true);
    return section;
}

std::shared_ptr<UIStackView> mediaSection(const std::shared_ptr<GADMediaView>& mediaView,
                                          const std::shared_ptr<GADMediaContent>& mediaContent,
                                          const GADOutOfContextNativeAdLayout& layout) {
    auto container = std::make_shared<MediaContainerView>(mediaView);
    container->addSubview(mediaView);
    mediaView->setTranslatesAutoresizingMaskIntoConstraints(false);
    const float resistance = layout.mediaCompressionResistance;
    // The container needs the same priorities as the media view, because it is the container that
    // the section's stack arranges.
    for (const auto& view : std::vector<std::shared_ptr<UIView>>{mediaView, container}) {
        view->setContentCompressionResistancePriority(resistance, UILayoutConstraintAxis::Vertical);
        view->setContentCompressionResistancePriority(kDefaultHorizontalPriority, UILayoutConstraintAxis::Horizontal);
    }
    // The media view sits at the container's leading edge, centred vertically and no wider than
    // it. No constraint ties the two heights together; the container learns the height in its
    // layoutSubviews.
    NSLayoutConstraint::Array constraints{
        mediaView->widthAnchor().constraintGreaterThanOrEqualToConstant(layout.mediaMinimumSize),
        mediaView->heightAnchor().constraintGreaterThanOrEqualToConstant(layout.mediaMinimumSize),
        mediaView->widthAnchor().constraintLessThanOrEqualToConstant(layout.mediaMaximumSize),
        mediaView->heightAnchor().constraintLessThanOrEqualToConstant(layout.mediaMaximumSize),
        mediaView->widthAnchor().constraintLessThanOrEqualToAnchor(container->widthAnchor()),
        mediaView->centerYAnchor().constraintEqualToAnchor(container->centerYAnchor()),
        mediaView->leadingAnchor().constraintEqualToAnchor(container->leadingAnchor()),
    };
    // Just above the media's resistance, so that a tall picture gives way to the size bounds.
    const float sizePriority =
        std::min(kRequiredPriority, resistance > kDefaultHorizontalPriority ? resistance + 1 : kDefaultHorizontalPriority + 1);
    // Done before activation, since a constraint must not change between required and optional
    // while it is active.
    for (const auto& constraint : constraints) constraint->setPriority(sizePriority);
    const double aspectRatio = mediaContent ? mediaContent->aspectRatio() : 0;
    // Without media content, or with a ratio of 0, only the size bounds apply; a multiplier of 0
    // would ask for a width of 0.
    if (aspectRatio != 0) {
        auto ratio = mediaView->widthAnchor().constraintEqualToAnchorMultiplier(mediaView->heightAnchor(), aspectRatio);
        // One step below the bounds, so the ratio is what breaks in a conflict. With bounds of 120
        // and 300, a ratio of 2 fits as 300 by 150, but a ratio of 0.25 would need a height of 480
        // for the smallest width and is given up.
        ratio->setPriority(sizePriority - 1);
        constraints.push_back(ratio);
    }
    NSLayoutConstraint::activateConstraints(constraints);
    mediaView->setMediaContent(mediaContent);
    auto section = sectionStack({titleLabel(layout.mediaViewTitle, layout), container}, layout.minorStackSpacing);
    section->setContentCompressionResistancePriority(resistance, UILayoutConstraintAxis::Vertical);
    return section;
}

}  // namespace

GADOutOfContextNativeAdView::GADOutOfContextNativeAdView(std::shared_ptr<GADNativeAd> nativeAd)
    : GADNativeAdView(CGRectZero), nativeAdProvider_(std::move(nativeAd)) {}

std::shared_ptr<GADOutOfContextNativeAdView> GADOutOfContextNativeAdView::make(std::shared_ptr<GADNativeAd> nativeAd) {
    // The constructor is private, which rules out std::make_shared. The view is built only once it
    // has its owner.
    auto view = std::shared_ptr<GADOutOfContextNativeAdView>(new GADOutOfContextNativeAdView(std::move(nativeAd)));
    view->build();
    return view;
}

void GADOutOfContextNativeAdView::build() {
    const auto layout = GADOutOfContextNativeAdLayout::fromSettings();
    setClipsToBounds(true);
    layer()->setBorderColor(kBorderColor.cgColor());
    layer()->setBorderWidth(layout.borderWidth);
    layer()->setCornerRadius(layout.cornerRadius);

    // The ad may be null: both texts then fall back to the empty text and the media section gets
    // no content.
    const auto& ad = nativeAdProvider_;
    auto headline = textSection(layout.headlineTitle, ad ? ad->headline() : std::nullopt, layout.headlineLines,
                                layout.headlineCompressionResistance, layout);
    auto body = textSection(layout.bodyTitle, ad ? ad->body() : std::nullopt, layout.bodyLines,
                            layout.bodyCompressionResistance, layout);
    // The cast is unchecked and relies on textSection placing its label last.
    for (const auto& section : {headline, body}) {
        textLabels_.push_back(std::static_pointer_cast<UILabel>(section->arrangedSubviews().back()));
    }
    auto mediaView = std::make_shared<GADMediaView>();
    auto media = mediaSection(mediaView, ad ? ad->mediaContent() : nullptr, layout);

    mainStackView_ = sectionStack({headline, body, media}, layout.mainStackSpacing);
    addSubview(mainStackView_);
    GADPinViewToSuperviewEdges(mainStackView_, layout.mainStackMargin);

    // For the texts the whole section is registered, title included, but for the media it is the
    // media view itself.
    setHeadlineView(headline);
    setBodyView(body);
    setMediaView(mediaView);
}

void GADOutOfContextNativeAdView::layoutSubviews() {
    // Comes first so that the stack's bounds are up to date when the width is read.
    GADNativeAdView::layoutSubviews();
    // Texts wrap at the stack's width, so that each section is as tall as its lines.
    const double width = mainStackView_->bounds().size.width;
    for (const auto& label : textLabels_) {
        // Labels that already wrap at this width are skipped. Without this check each pass would
        // ask for another one and layout would not settle.
        if (label->preferredMaxLayoutWidth() == width) continue;
        label->setPreferredMaxLayoutWidth(width);
        remeasureStacksAbove(*label);
    }
}
