// One visibility sample of a banner (320 x 50) inside a scroll view of a phone window: the
// monitor's whole update (visible rectangle, window facts, viewability built and compared on its
// queue), beside the visible-rectangle rule alone as the floor. And the processor time the SDK's
// periodic work for that banner costs per minute on screen: the visibility and scroll samplers
// run for one minute of virtual time (300 ticks of each 0.2 s sampler, with their posts), beside
// the bare virtual-clock minute as the floor; CPU time per iteration over 60 s is the share of
// one core.

#include <benchmark/benchmark.h>

#include "ads/core/ui/GADVisibleRect.h"
#include "ads/measure/visibility/GADScrollMonitor.h"
#include "ads/measure/visibility/GADViewVisibilityMonitor.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

using namespace platform;

struct Banner {
    VirtualClock::Scope clock;
    std::shared_ptr<UIWindowScene> scene = UIWindowScene::make();
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> view = UIView::make(CGRect{{35, 120}, {320, 50}});
    std::shared_ptr<Object> ad = std::make_shared<Object>();

    Banner() {
        RunLoop::main();
        scene->setActivationState(UISceneActivationState::ForegroundActive);
        window = UIWindow::makeWithWindowScene(scene);
        window->setRootViewController(UIViewController::make());
        window->makeKeyAndVisible();
        auto scroll = UIView::make<UIScrollView>(CGRect{{0, 0}, {390, 844}});
        scroll->setContentSize(CGSize{390, 3000});
        scroll->addSubview(view);
        window->addSubview(scroll);
        for (int i = 0; i < 100 && RunLoop::main().pump(); ++i) {
        }
    }
};

void BM_VisibilityMonitorSample(benchmark::State& state) {
    Banner banner;
    auto monitor = GADViewVisibilityMonitor::make(banner.view, banner.ad);
    for (auto _ : state) {
        monitor->updateVisibilityStatus();
        benchmark::DoNotOptimize(monitor->visible());
    }
}
BENCHMARK(BM_VisibilityMonitorSample);

void BM_VisibleRectOnly(benchmark::State& state) {
    Banner banner;
    for (auto _ : state) benchmark::DoNotOptimize(GADVisibleRectOfView(banner.view, GADApplicationStateRule::Ignore));
}
BENCHMARK(BM_VisibleRectOnly);

void BM_OneBannerMinuteOfSampling(benchmark::State& state) {
    Banner banner;
    auto visibility = GADViewVisibilityMonitor::make(banner.view, banner.ad);
    auto scroll = GADScrollMonitor::make(banner.view, banner.ad);
    for (auto _ : state) banner.clock->advance(60);
}
BENCHMARK(BM_OneBannerMinuteOfSampling)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_EmptyMinute(benchmark::State& state) {
    Banner banner;
    for (auto _ : state) banner.clock->advance(60);
}
BENCHMARK(BM_EmptyMinute)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
