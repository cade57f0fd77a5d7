// Layout passes of 500-view trees (UIKit frames, the same tree placed by constraints, and the
// declarative stack engine) and one frame of the terminal screen, on a virtual clock so that
// nothing waits.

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
#include "platform/ui/kit/layout/NSLayoutConstraint.h"
#include "platform/ui/terminal/TerminalScreen.h"

namespace {

using namespace platform;

// Lays its subviews out as rows of equal height.
class RowsView : public UIView {
public:
    using UIView::UIView;
    // Each child gets an equal slice of the height and 4 points of margin on either side. With
    // bounds of 100 x 240 and 24 children, h is 10 and the third child's frame is (4, 20, 92, 10).
    void layoutSubviews() override {
        const auto& subs = subviews();
        // Without children the division below would be by zero.
        if (subs.empty()) return;
        const double h = bounds().size.height / double(subs.size());
        for (size_t i = 0; i < subs.size(); ++i)
            subs[i]->setFrame(CGRectMake(4, double(i) * h, bounds().size.width - 8, h));
    }
};

// Shows a controller's view in an active window for as long as the object lives. The clock is the
// first member, so virtual time starts before the scene is made and ends after window and scene
// are released.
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
        // Work that showing the window left on the main loop runs here, ahead of the caller's
        // timed loop.
        RunLoop::main().pump();
    }
    ~Scene() { scene->disconnect(); }
};

// 20 rows x (1 row view + 24 labels) = 500 views.
std::shared_ptr<UIView> buildTree(UIView& root) {
    // The column copies the root's bounds once. Rows and labels start without a frame and get
    // theirs when the layout pass reaches their parent.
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

// Marks the view and all its descendants. Layout clears the marks, so without this before each
// pass, layoutIfNeeded would find nothing to do from the second iteration on.
void markAll(UIView& v) {
    v.setNeedsLayout();
    for (auto& s : v.subviews()) markAll(*s);
}

void BM_UIKitLayoutPass500Views(benchmark::State& state) {
    Scene scene(UIViewController::make());
    auto tree = buildTree(*scene.window->rootViewController()->view());
    for (auto _ : state) {
        // The recursive marking is inside the timed loop, so its cost is part of the result here
        // and in the constraint version alike.
        markAll(*tree);
        scene.window->layoutIfNeeded();
    }
}
BENCHMARK(BM_UIKitLayoutPass500Views);

// The same 500 views and frames, placed by constraints: each view spans its parent's width less
// 4 on each side and takes an equal share of its height, below the previous sibling.
void stackByConstraints(UIView& parent, const std::vector<std::shared_ptr<UIView>>& children,
                        NSLayoutConstraint::Array& out) {
    // For 20 rows the share is 0.05 of the column's height. An empty list never uses the value,
    // since the loop doesn't run.
    const double share = 1.0 / double(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
        auto& v = children[i];
        // Otherwise the view's autoresizing mask would become constraints too and compete with the
        // four below.
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        out.push_back(v->leadingAnchor().constraintEqualToAnchor(parent.leadingAnchor(), 4));
        // The constant is negative because the trailing edge lies 4 inside the parent's; with the
        // leading 4 the width is the parent's less 8.
        out.push_back(v->trailingAnchor().constraintEqualToAnchor(parent.trailingAnchor(), -4));
        // The first child hangs from the parent's top, each later one from the bottom of the one
        // before. No constraint to the parent's bottom is needed, as n heights of 1/n fill it.
        out.push_back(v->topAnchor().constraintEqualToAnchor(i == 0 ? parent.topAnchor() : children[i - 1]->bottomAnchor()));
        out.push_back(v->heightAnchor().constraintEqualToAnchorMultiplier(parent.heightAnchor(), share));
    }
}

std::shared_ptr<UIView> buildConstrainedTree(UIView& root) {
    // The column gets no constraints of its own: its size comes from its frame, which is what lets
    // resizePasses change it with setFrame.
    auto column = UIView::make(root.bounds());
    root.addSubview(column);
    NSLayoutConstraint::Array constraints;
    std::vector<std::shared_ptr<UIView>> rows;
    for (int r = 0; r < 20; ++r) {
        auto row = UIView::make();
        column->addSubview(row);
        rows.push_back(row);
        std::vector<std::shared_ptr<UIView>> labels;
        for (int c = 0; c < 24; ++c) {
            auto label = std::make_shared<UILabel>();
            label->setText("Item " + std::to_string(r * 24 + c));
            row->addSubview(label);
            labels.push_back(label);
        }
        stackByConstraints(*row, labels, constraints);
    }
    stackByConstraints(*column, rows, constraints);
    // Activated together once every view has its parent, since a constraint's two views need a
    // common ancestor. There are 4 for each of 480 labels and 20 rows, 2,000 in all.
    NSLayoutConstraint::activateConstraints(constraints);
    return column;
}

void BM_AutoLayoutPass500Views(benchmark::State& state) {
    Scene scene(UIViewController::make());
    auto tree = buildConstrainedTree(*scene.window->rootViewController()->view());
    // The first solve happens here, untimed, so the loop measures repeated passes over constraints
    // and sizes that don't change.
    scene.window->layoutIfNeeded();
    for (auto _ : state) {
        markAll(*tree);
        scene.window->layoutIfNeeded();
    }
}
BENCHMARK(BM_AutoLayoutPass500Views);

// A new column height at every pass, so that every frame changes: the frame-based tree
// recomputes each frame, the constrained one re-solves from the previous solution.
template <typename Build>
void resizePasses(benchmark::State& state, Build build) {
    Scene scene(UIViewController::make());
    auto tree = build(*scene.window->rootViewController()->view());
    scene.window->layoutIfNeeded();
    double height = tree->bounds().size.height;
    for (auto _ : state) {
        // The height differs from the last one at every pass, whatever the start: 844 gives 650,
        // 750, 650 and so on, while a start of 700 or less gives 750 first.
        height = height > 700 ? 650 : 750;
        // The width stays as it was, so only vertical positions and heights change. Nothing is
        // marked by hand here; the new size is what calls for layout.
        tree->setFrame(CGRectMake(0, 0, tree->bounds().size.width, height));
        scene.window->layoutIfNeeded();
    }
}

void BM_UIKitResize500Views(benchmark::State& state) { resizePasses(state, buildTree); }
BENCHMARK(BM_UIKitResize500Views);

void BM_AutoLayoutResize500Views(benchmark::State& state) { resizePasses(state, buildConstrainedTree); }
BENCHMARK(BM_AutoLayoutResize500Views);

declarative::View declarativeTree() {
    using namespace platform::declarative;
    std::vector<View> rows;
    for (int r = 0; r < 38; ++r) {
        std::vector<View> cells;
        for (int c = 0; c < 8; ++c) cells.push_back(Text("Cell " + std::to_string(r * 8 + c)).font(Font::caption()));
        // The spacer takes up the row's spare width and so pushes the button to the far end.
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
    // A std::function, because the lambda calls itself by name. It runs after the loop, untimed,
    // and reports how many views the tree really became, the host's own view included.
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
    // Output is dropped, so the result holds the cost of making a frame and not that of a terminal
    // taking it in.
    options.write = [](const std::string&) {};
    auto screen = TerminalScreen::make(scene.window, options);
    // Keeps the compiler from discarding the otherwise unused result.
    for (auto _ : state) benchmark::DoNotOptimize(screen->renderFrame());
}
BENCHMARK(BM_TerminalFrame);

}  // namespace

BENCHMARK_MAIN();
