// Layout passes of 500-view trees (UIKit frames and the declarative stack engine) and one frame
// of the terminal screen, on a virtual clock so that nothing waits.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/declarative/HostingController.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/terminal/TerminalScreen.h"

namespace {

using namespace platform;

// Lays its subviews out as rows of equal height.
class RowsView : public UIView {
public:
    using UIView::UIView;
    void layoutSubviews() override {
        const auto& subs = subviews();
        if (subs.empty()) return;
        const double h = bounds().size.height / double(subs.size());
        for (size_t i = 0; i < subs.size(); ++i)
            subs[i]->setFrame(CGRectMake(4, double(i) * h, bounds().size.width - 8, h));
    }
};

struct Scene {
    VirtualClock::Scope clock;
    std::shared_ptr<UIWindowScene> scene = UIWindowScene::make();
    std::shared_ptr<UIWindow> window;
    Scene(std::shared_ptr<UIViewController> root) {
        RunLoop::main();
        scene->setActivationState(UISceneActivationState::ForegroundActive);
        window = UIWindow::makeWithWindowScene(scene);
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        RunLoop::main().pump();
    }
    ~Scene() { scene->disconnect(); }
};

// 20 rows x (1 row view + 24 labels) = 500 views.
std::shared_ptr<UIView> buildTree(UIView& root) {
    auto column = std::make_shared<RowsView>(root.bounds());
    root.addSubview(column);
    for (int r = 0; r < 20; ++r) {
        auto row = std::make_shared<RowsView>();
        column->addSubview(row);
        for (int c = 0; c < 24; ++c) {
            auto label = std::make_shared<UILabel>();
            label->setText("Item " + std::to_string(r * 24 + c));
            row->addSubview(label);
        }
    }
    return column;
}

void markAll(UIView& v) {
    v.setNeedsLayout();
    for (auto& s : v.subviews()) markAll(*s);
}

void BM_UIKitLayoutPass500Views(benchmark::State& state) {
    Scene scene(UIViewController::make());
    auto tree = buildTree(*scene.window->rootViewController()->view());
    for (auto _ : state) {
        markAll(*tree);
        scene.window->layoutIfNeeded();
    }
}
BENCHMARK(BM_UIKitLayoutPass500Views);

declarative::View declarativeTree() {
    using namespace platform::declarative;
    std::vector<View> rows;
    for (int r = 0; r < 38; ++r) {
        std::vector<View> cells;
        for (int c = 0; c < 8; ++c) cells.push_back(Text("Cell " + std::to_string(r * 8 + c)).font(Font::caption()));
        cells.push_back(Spacer());
        cells.push_back(Button("Go " + std::to_string(r), [] {}));
        rows.push_back(HStack(cells, VerticalAlignment::Center, 2).padding(2));
    }
    // 38 rows of 13 views (8 texts, a spacer, a button and its label, the row and its padding).
    return VStack(rows, HorizontalAlignment::Leading, 1);
}

void BM_DeclarativeRender500Views(benchmark::State& state) {
    auto host = std::make_shared<declarative::HostingController>(declarativeTree());
    Scene scene(host);
    for (auto _ : state) host->update();
    std::function<size_t(const UIView&)> count = [&](const UIView& v) {
        size_t n = 1;
        for (auto& s : v.subviews()) n += count(*s);
        return n;
    };
    state.counters["views"] = static_cast<double>(count(*host->view()));
}
BENCHMARK(BM_DeclarativeRender500Views);

void BM_TerminalFrame(benchmark::State& state) {
    auto host = std::make_shared<declarative::HostingController>(declarativeTree());
    Scene scene(host);
    TerminalScreen::Options options;
    options.columns = 120;
    options.rows = 50;
    options.mode = TerminalScreen::OutputMode::Plain;
    options.write = [](const std::string&) {};
    auto screen = TerminalScreen::make(scene.window, options);
    for (auto _ : state) benchmark::DoNotOptimize(screen->renderFrame());
}
BENCHMARK(BM_TerminalFrame);

}  // namespace

BENCHMARK_MAIN();
