// Control of MarqueeLabel: restart, shut down, pause and resume, taps, window moves and the
// mapping of label points into the moving text.

#include "marquee/MarqueeLabel.h"
#include "platform/ui/kit/UIWindow.h"

using namespace platform;

void MarqueeLabel::returnHomeWithRestingMask() {
    stopAndReturnHome();
    applyFadeMask(fadeLength_, MaskChange::immediate);
}

void MarqueeLabel::restartLabel() {
    returnHomeWithRestingMask();
    if (needsScrolling() && !tapToScroll_ && !holdScrolling_) layoutAndScroll(Hold::respect);
}

void MarqueeLabel::shutdownLabel() { returnHomeWithRestingMask(); }

void MarqueeLabel::clearLayout() {
    stopAndReturnHome();
    homeLabelFrame_ = CGRectNull;
    awayOffset_ = 0;
}

void MarqueeLabel::startScrollNow() {
    if (needsScrolling() && !awayOnAPass()) layoutAndScroll(Hold::ignore);
}

void MarqueeLabel::labelWasTapped() { startScrollNow(); }

// Pausing acts whenever a scroll animation is attached, so that a label resting at home between
// movements freezes too.
void MarqueeLabel::pauseLabel() {
    if (isPaused() || !sublabelLayer().animationForKey("position")) return;
    CALayer& text = sublabelLayer();
    const double frozen = text.convertTimeFromLayer(CACurrentMediaTime(), nullptr);
    text.setSpeed(0.0);
    text.setTimeOffset(frozen);
    if (auto mask = layer()->mask()) {
        const double maskFrozen = mask->convertTimeFromLayer(CACurrentMediaTime(), nullptr);
        mask->setSpeed(0.0);
        mask->setTimeOffset(maskFrozen);
    }
}

namespace {
void resume(CALayer& layer) {
    const double pausedAt = layer.timeOffset();
    layer.setSpeed(1.0);
    layer.setTimeOffset(0.0);
    layer.setBeginTime(0.0);
    layer.setBeginTime(layer.convertTimeFromLayer(CACurrentMediaTime(), nullptr) - pausedAt);
}
}  // namespace

void MarqueeLabel::unpauseLabel() {
    if (!isPaused()) return;
    resume(sublabelLayer());
    // A mask made while the label was paused runs on the media time line already; shifting it
    // would push its animations far into the future.
    if (auto mask = layer()->mask(); mask && mask->speed() == 0) resume(*mask);
}

std::optional<MarqueeLabel::CGPoint> MarqueeLabel::textPoint(CGPoint labelPoint) const {
    auto presentation = sublabelLayer().presentationLayer();
    if (!presentation) return labelPoint;
    CGPoint point = presentation->convertPointFromLayer(labelPoint, layer().get());

    const CGFloat w = sublabel_->frame().size.width;
    const CGFloat g = gap();
    struct Span {
        CGFloat lower, upper;
    };
    std::vector<Span> spans = {{0, w}};
    if (type_ == MarqueeType::continuous) spans.push_back({w + g, 2 * w + g});
    if (type_ == MarqueeType::continuousReverse) spans.push_back({-(w + g), -g});
    for (const Span& span : spans) {
        if (point.x >= span.lower && point.x < span.upper) {
            point.x -= span.lower;
            return point;
        }
    }
    return std::nullopt;
}

void MarqueeLabel::layoutSubviews() {
    UILabel::layoutSubviews();
    layoutAndScroll(Hold::respect);
}

void MarqueeLabel::willMoveToWindow(UIWindow* newWindow) {
    if (!newWindow) returnHomeWithRestingMask();
}

void MarqueeLabel::didMoveToWindow() {
    if (!window()) returnHomeWithRestingMask();
    else layoutAndScroll(Hold::respect);
}
