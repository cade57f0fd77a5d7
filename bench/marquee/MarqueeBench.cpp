// The scrolling label's hot paths: inverting a timing curve (once per continuous layout) and a
// whole layout followed by one pass on the virtual clock, up to the start of the next pass.

#include <benchmark/benchmark.h>

#include <string>

#include "marquee/DurationFraction.h"
#include "marquee/MarqueeLabel.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/animation/CATransaction.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

using namespace platform;

namespace {

void BM_DurationFraction(benchmark::State& state) {
    auto curve = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
    const double duration = static_cast<double>(state.range(0));
    double y = 0.01;
    for (auto _ : state) {
        benchmark::DoNotOptimize(durationFractionForPositionFraction(*curve, y, duration));
        y = y < 0.98 ? y + 0.0137 : 0.01;
    }
}
BENCHMARK(BM_DurationFraction)->Arg(8)->Arg(100000);

void pump() {
    for (int i = 0; i < 100 && RunLoop::main().pump(); ++i) {
    }
}

// Lays the label out again (stop, home frame, copies, mask, keyframe animations) and runs the
// virtual clock through the whole pass, so that the pass's stop starts the next one.
void BM_LayoutAndScrollPass(benchmark::State& state) {
    RunLoop::main();
    VirtualClock::Scope clock;
    auto scene = UIWindowScene::make();
    scene->setActivationState(UISceneActivationState::ForegroundActive);
    auto window = UIWindow::makeWithWindowScene(scene);
    auto controller = UIViewController::make();
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    auto label = MarqueeLabel::create(CGRectMake(0, 0, 200, 20));
    label->setFont(UIFont::monospacedSystemFontOfSize(10));
    label->setText(std::string(50, 'x'));
    label->setFadeLength(10);
    label->setType(static_cast<MarqueeType>(state.range(0)));
    controller->view()->addSubview(label);
    CATransaction::flush();
    pump();
    for (auto _ : state) {
        label->layoutAndScroll(MarqueeLabel::Hold::respect);
        clock->advance(label->type() == MarqueeType::leftRight ? 16 : 8);
        pump();
    }
    label->removeFromSuperview();
    pump();
    UIApplication::sharedApplication()->reset();
}
BENCHMARK(BM_LayoutAndScrollPass)
    ->Arg(static_cast<int>(MarqueeType::continuous))
    ->Arg(static_cast<int>(MarqueeType::leftRight));

}  // namespace

BENCHMARK_MAIN();
