/*
 * Makes the scrolling label with its fixed settings, then applies later values to that same label.
 * Both halves share a record held behind the coordinator pointer: making a label clears it, and an
 * update compares itself with it before touching the label. The measured text width against the
 * label's width decides between scrolling and standing still.
 */
#include "app/screens/MarqueeText.h"

#include <optional>

#include "platform/core/DispatchQueue.h"
#include "platform/ui/kit/TextMetrics.h"

namespace app {

namespace {

// What the last update applied, and at which width of the label.
struct Applied {
    // Empty until the first update, so that update is applied whatever the width.
    std::optional<MarqueeText> value;
    double width = 0;
};

// The pointer is untyped, so the cast holds only while nothing else stores another type in this
// coordinator.
Applied& appliedOf(std::shared_ptr<void>& coordinator) {
    if (!coordinator) coordinator = std::make_shared<Applied>();
    return *std::static_pointer_cast<Applied>(coordinator);
}

}  // namespace

std::shared_ptr<platform::UIView> MarqueeText::makeUIView(std::shared_ptr<void>& coordinator) {
    // Without this, a reused coordinator could make the first update of a new label look already
    // applied.
    appliedOf(coordinator) = {};
    auto label = MarqueeLabel::create(platform::CGRectZero);
    label->setText(text);
    label->setFont(font);
    label->setTextColor(textColor);
    label->setSpeed(speed);
    label->setFadeLength(fadeLength);
    label->setLeadingBuffer(leadingBuffer);
    label->setTrailingBuffer(trailingBuffer);
    label->setType(MarqueeType::continuous);
    label->setAnimationCurve(platform::UIViewAnimationCurve::Linear);
    label->setAnimationDelay(1.0);
    label->setTapToScroll(false);
    label->setHoldScrolling(false);
    label->setLabelize(false);
    label->setContentMode(platform::UIViewContentMode::Center);
    label->setTextAlignment(platform::NSTextAlignment::Center);
    label->setContentCompressionResistancePriority(250, platform::UILayoutConstraintAxis::Horizontal);

    // A copy, since the block runs after this call has returned and cannot count on this struct
    // still being there.
    const MarqueeText value = *this;
    platform::DispatchQueue::main()->after(kMarqueeFirstCheckDelay, [label, value] {
        const double width = label->bounds().size.width;
        // A width of 0 means there is no room to compare with yet; the update that sees a new
        // width decides then.
        if (width > 0 && width < platform::TextMetrics::widthOfText(value.text, value.font)) label->restartLabel();
    });
    return label;
}

void MarqueeText::updateUIView(platform::UIView& view, std::shared_ptr<void>& coordinator) {
    auto& label = static_cast<MarqueeLabel&>(view);
    Applied& applied = appliedOf(coordinator);
    if (applied.value == *this && applied.width == label.bounds().size.width) return;
    applied.value = *this;
    applied.width = label.bounds().size.width;
    label.setText(text);
    label.setFont(font);
    label.setTextColor(textColor);
    label.setSpeed(speed);
    label.setFadeLength(fadeLength);
    label.setLeadingBuffer(leadingBuffer);
    label.setTrailingBuffer(trailingBuffer);

    const platform::UIFont measuring = label.font().value_or(platform::UIFont::systemFontOfSize(17));
    // The comparison is strict: a 320-point text overflows a 300-point label but fits one of
    // exactly 320.
    const bool overflows = label.bounds().size.width < platform::TextMetrics::widthOfText(text, measuring);
    if (overflows && isPlaying) {
        label.setLabelize(false);
        if (label.isPaused()) {
            label.unpauseLabel();
        } else {
            label.restartLabel();
        }
    } else {
        // Overflowing text that is not playing stays a scrolling label, so the pause can hold it
        // where it stopped.
        label.setLabelize(!overflows);
        if (!isPlaying) label.pauseLabel();
    }
    label.setTextAlignment(platform::NSTextAlignment::Center);
    label.setContentMode(platform::UIViewContentMode::Center);
}

platform::declarative::View MarqueeText::view() const {
    return platform::declarative::RepresentableView<MarqueeLabel>(*this);
}

}  // namespace app
