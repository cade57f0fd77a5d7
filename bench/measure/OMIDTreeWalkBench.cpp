// One walk of the measurement library's view-tree walker over a window lying over a banner
// (every view is visited and becomes a node), with its publication (serialising the tree and
// comparing it with the last one): a screen of a dozen views, as the application's main screen
// holds, and one of 500 views; each beside a plain recursive loop over the same views that reads
// what the walk reads (hidden, alpha, z position, the frame in window coordinates), as the floor.

#include <benchmark/benchmark.h>

#include "ads/measure/omid/GADOMIDAdSession.h"
#include "ads/measure/omid/GADOMIDSDK.h"
#include "ads/measure/omid/GADOMIDTreeWalker.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

using namespace platform;

constexpr int kViewsPerGroup = 9;  // with 50 groups, the container and the ad: 502 views

struct Screen {
    VirtualClock::Scope clock;
    std::shared_ptr<UIWindowScene> scene = UIWindowScene::make();
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> ad = UIView::make(CGRect{{35, 120}, {320, 50}});
    std::shared_ptr<GADOMIDAdSession> session;

    explicit Screen(int groups) {
        RunLoop::main();
        scene->setActivationState(UISceneActivationState::ForegroundActive);
        window = UIWindow::makeWithWindowScene(scene);
        window->setRootViewController(UIViewController::make());
        window->makeKeyAndVisible();
        auto container = UIView::make(CGRect{{0, 0}, {390, 844}});
        container->addSubview(ad);
        for (int g = 0; g < groups; ++g) {
            auto group = UIView::make(CGRect{{0, 16.0 * g}, {390, 16}});
            for (int v = 0; v < kViewsPerGroup; ++v) group->addSubview(UIView::make(CGRect{{40.0 * v, 2}, {30, 12}}));
            container->addSubview(group);
        }
        window->addSubview(container);
        GADOMIDSDK::sharedInstance()->activate();
        auto context = GADOMIDAdSessionContext::makeNative(
            GADOMIDPartner::make("Zivire", "12.1.0"), std::nullopt,
            {GADOMIDVerificationScriptResource::make(*URL::fromString("http://127.0.0.1:1/verify.js"))}, std::nullopt,
            std::nullopt);
        session = GADOMIDAdSession::makeWithID(
            "B1", GADOMIDAdSessionConfiguration::make(GADOMIDCreativeType::HTMLDisplay, GADOMIDImpressionType::BeginToRender,
                                                      GADOMIDOwner::Native, GADOMIDOwner::None, false)
                      .value(),
            context.value());
        session->setMainAdView(ad);
        clock->advance(0.01);
        session->start();
        drain();
    }
    ~Screen() {
        session->finish();
        drain();
    }
    static void drain() { RunLoop::main().runUntil([] { return DispatchQueue::allIdle(); }, 5); }
};

void BM_OMIDTreeWalk(benchmark::State& state) {
    Screen screen(static_cast<int>(state.range(0)));
    auto walker = GADOMIDSDK::sharedInstance()->treeWalker();
    for (auto _ : state) {
        walker->updateTreeState();
        state.PauseTiming();
        Screen::drain();
        state.ResumeTiming();
    }
    state.counters["views"] = static_cast<double>(walker->processedViewCount());
}
// 1 group: a screen with a banner (12 views); 50 groups: 502 views.
BENCHMARK(BM_OMIDTreeWalk)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);

size_t visit(const UIView& view, CGFloat& sum) {
    if (view.isHidden() || view.alpha() == 0) return 0;
    const CGRect frame = view.convertRectToView(view.bounds(), nullptr);
    sum += frame.origin.x + frame.size.width + view.layer()->zPosition();
    size_t count = 1;
    for (const auto& child : view.subviews()) count += visit(*child, sum);
    return count;
}

void BM_PlainLoop(benchmark::State& state) {
    Screen screen(static_cast<int>(state.range(0)));
    size_t count = 0;
    for (auto _ : state) {
        CGFloat sum = 0;
        count = visit(*screen.window, sum);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["views"] = static_cast<double>(count);
}
BENCHMARK(BM_PlainLoop)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
