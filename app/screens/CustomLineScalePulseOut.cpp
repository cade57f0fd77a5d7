/*
 * Drives a row of bars through repeating waves of dips, using blocks scheduled on the main queue.
 * An update that sees the playing flag turn true starts a pulse; each round schedules one dip per
 * bar and then the next round, and each dip schedules its own recovery. Nothing cancels scheduled
 * blocks: they check the flag and the weak reference when they run, and do nothing if either has
 * gone. The view keeps the target scale of every bar, so only real changes start an animation.
 */
#include "app/screens/CustomLineScalePulseOut.h"

#include <algorithm>
#include <string>

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"

namespace app {

namespace ui = platform::declarative;

namespace {

// Every step of a pulse is due at a time on the pulse's own time line (the round's start plus the
// step's offset), not at an offset from whenever the previous step happened to run. Steps of
// overlapping rounds then share their instants, and one wake of the main loop serves them all.
void runAt(platform::TimeInterval deadline, platform::DispatchQueue::Block block) {
    // Turns a due time on the monotonic clock into a delay from now. A step due at 10.3 and
    // scheduled at 10.02 waits 0.28 s, so lateness in one step is not passed on to the next.
    platform::DispatchQueue::main()->after(deadline - platform::Clock::current().monotonic(), std::move(block));
}

void pulse(std::weak_ptr<PulseBarsView> weak, ui::Binding<bool> isPlaying, platform::TimeInterval roundStart);

void barStep(std::weak_ptr<PulseBarsView> weak, ui::Binding<bool> isPlaying, size_t index,
             platform::TimeInterval stepTime) {
    if (!isPlaying.get()) return;
    auto bars = weak.lock();
    if (!bars) return;
    bars->setScale(index, kPulseDipScale);
    // Counted from when the dip was due, not from when it ran. Bar 3 of a round starting at 10.0
    // dips at 10.3 and recovers at 10.55.
    runAt(stepTime + kPulseRecoverSeconds, [weak, isPlaying, index] {
        if (!isPlaying.get()) return;
        if (auto bars = weak.lock()) bars->setScale(index, 1.0);
    });
}

// Schedules a whole round at once. For a start at 10.0 the bars dip at 10.0, 10.1, 10.2 and so on,
// and the next round starts at 10.5. With more than five bars the rounds overlap: bar 5 dips at
// 10.5 together with bar 0 of the next round.
void pulse(std::weak_ptr<PulseBarsView> weak, ui::Binding<bool> isPlaying, platform::TimeInterval roundStart) {
    if (!isPlaying.get()) return;
    auto bars = weak.lock();
    if (!bars) return;
    for (int i = 0; i < bars->barCount(); ++i) {
        const platform::TimeInterval stepTime = roundStart + i * kPulseBarStepSeconds;
        runAt(stepTime, [weak, isPlaying, i, stepTime] { barStep(weak, isPlaying, static_cast<size_t>(i), stepTime); });
    }
    const platform::TimeInterval nextRound = roundStart + kPulseRoundSeconds;
    runAt(nextRound, [weak, isPlaying, nextRound] {
        if (isPlaying.get()) pulse(weak, isPlaying, nextRound);
    });
}

}  // namespace

// A negative count is treated as 0 and gives an empty row. Scales and bars are filled to the same
// length here, which lets setScale() check its index against one of them only.
PulseBarsView::PulseBarsView(int barCount, double barWidth, double barHeight)
    : barWidth_(barWidth), barHeight_(barHeight), scaleValues_(static_cast<size_t>(std::max(0, barCount)), 1.0) {
    for (size_t i = 0; i < scaleValues_.size(); ++i) {
        auto bar = std::make_shared<platform::UIView>(platform::CGRectMake(0, 0, barWidth, barHeight));
        bar->layer()->setCornerRadius(barWidth * 0.5);
        bar->setClipsToBounds(true);
        bar->setAccessibilityIdentifier(kVisualiserBarIdentifierPrefix + std::to_string(i));
        bars_.push_back(std::move(bar));
    }
}

std::shared_ptr<PulseBarsView> PulseBarsView::make(int barCount, double barWidth, double barHeight) {
    auto view = std::make_shared<PulseBarsView>(barCount, barWidth, barHeight);
    for (auto& bar : view->bars_) view->addSubview(bar);
    view->layoutSubviews();
    return view;
}

void PulseBarsView::setColor(const platform::UIColor& color) {
    for (auto& bar : bars_) bar->setBackgroundColor(color);
}

void PulseBarsView::setScale(size_t index, double value) {
    // An unchanged value must not start an animation; this makes resetScales() free for bars
    // already at rest.
    if (index >= scaleValues_.size() || scaleValues_[index] == value) return;
    scaleValues_[index] = value;
    // The animation block captures by reference, so it has to run before animate() returns.
    auto bar = bars_[index];
    // A bar turns back from where it is drawn: its recovery comes half way through its dip.
    platform::UIView::animate(kPulseBarAnimationSeconds, 0,
                              platform::UIViewAnimationOptionCurveEaseInOut | platform::UIViewAnimationOptionBeginFromCurrentState,
                              [&] { bar->setTransform(platform::CGAffineTransformMakeScale(1.0, value)); });
}

void PulseBarsView::resetScales() {
    for (size_t i = 0; i < scaleValues_.size(); ++i) setScale(i, 1.0);
}

void PulseBarsView::layoutSubviews() {
    // For 5 bars of width 10 the gap is 6 and the row 5 * 10 + 4 * 6 = 74 wide. In a view 80 wide
    // the first centre is at 3 + 5 = 8 and the others follow every 16.
    const double spacing = barWidth_ * 0.6;
    const double count = static_cast<double>(bars_.size());
    const double rowWidth = count * barWidth_ + std::max(0.0, count - 1) * spacing;
    const auto size = bounds().size;
    double x = (size.width - rowWidth) / 2 + barWidth_ / 2;
    for (auto& bar : bars_) {
        // Bounds and centre are set instead of the frame, because a view's frame is not meaningful
        // while a scale transform is applied.
        bar->setBounds(platform::CGRectMake(0, 0, barWidth_, barHeight_));
        bar->setCenter({x, size.height / 2});
        x += barWidth_ + spacing;
    }
}

std::shared_ptr<platform::UIView> CustomLineScalePulseOut::makeUIView(std::shared_ptr<void>&) {
    auto bars = PulseBarsView::make(barCount, barWidth, barHeight);
    bars->setColor(color);
    bars->lastIsPlaying_ = isPlaying.get();
    // Shown while the radio already plays: the pulse starts with the view.
    if (bars->lastIsPlaying_) startAnimation(bars, isPlaying);
    return bars;
}

void CustomLineScalePulseOut::updateUIView(PulseBarsView& bars, std::shared_ptr<void>&) {
    bars.setColor(color);
    const bool playing = isPlaying.get();
    // Updates also come for other reasons, such as a new colour. Without this check each one
    // during playback would start another pulse on top of the running one.
    if (playing == bars.lastIsPlaying_) return;
    bars.lastIsPlaying_ = playing;
    auto shared = std::static_pointer_cast<PulseBarsView>(bars.sharedView());
    if (playing) {
        startAnimation(shared, isPlaying);
    } else {
        bars.resetScales();
    }
}

void CustomLineScalePulseOut::startAnimation(const std::shared_ptr<PulseBarsView>& bars, ui::Binding<bool> isPlaying) {
    pulse(bars, std::move(isPlaying), platform::Clock::current().monotonic());
}

ui::View CustomLineScalePulseOut::view() const {
    // One gap per bar is one more than the row uses, so half a gap stays free at each end.
    return ui::RepresentableView<PulseBarsView>(*this).frame(barWidth * 1.6 * std::max(0, barCount), barHeight);
}

}  // namespace app
