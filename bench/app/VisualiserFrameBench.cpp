// One window frame while the radio plays: the visualiser's twenty rounded bars pulse over the
// screen's gradient (each bar's dip and recovery animated as the application does), painted at
// the window's thirty frames a second. Against the same bars' shapes filled by plain cairo.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include "app/screens/CustomLineScalePulseOut.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/animation/CAGradientLayer.h"
#include "platform/ui/animation/CATransaction.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/window/WindowCanvas.h"

using namespace platform;

namespace {

void pump() {
    for (int i = 0; i < 100 && RunLoop::main().pump(); ++i) {
    }
}

void BM_VisualiserFrame(benchmark::State& state) {
    RunLoop::main();
    VirtualClock::Scope clock;
    auto scene = UIWindowScene::make();
    scene->setActivationState(UISceneActivationState::ForegroundActive);
    auto window = UIWindow::makeWithWindowScene(scene);
    auto controller = UIViewController::make();
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    auto background = CAGradientLayer::layer();
    background->setFrame({{0, 0}, {390, 844}});
    background->setColors({{0.78, 0.92, 0.82, 1}, {0.7, 0.88, 0.8, 1}});
    controller->view()->layer()->addSublayer(background);
    auto bars = app::PulseBarsView::make(20, 8, 50);
    bars->setFrame({{70, 390}, {256, 50}});
    bars->setColor(UIColor::colorWithRGBA(0.65, 0.89, 0.9));
    controller->view()->addSubview(bars);
    app::CustomLineScalePulseOut::startAnimation(bars, declarative::Binding<bool>::constant(true));
    CATransaction::flush();
    pump();
    WindowCanvas canvas;
    canvas.paint(*window, 1);
    clock->advance(3);  // every bar in its wave
    pump();
    canvas.paint(*window, 1);
    for (auto _ : state) {
        clock->advance(1.0 / 30);
        pump();
        canvas.paint(*window, 1);
    }
    window->setHidden(true);
    pump();
    UIApplication::sharedApplication()->reset();
}
BENCHMARK(BM_VisualiserFrame)->Unit(benchmark::kMicrosecond);

// The twenty bars' rounded shapes over their damage, filled by cairo alone: the floor.
void BM_PlainCairoBars(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 390, 844);
    double phase = 0;
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_rectangle(cr, 70, 390, 256, 50);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 0.75, 0.9, 0.8);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.65, 0.89, 0.9);
        for (int i = 0; i < 20; ++i) {
            const double h = 50 * (0.7 + 0.3 * ((i + int(phase)) % 3) / 2.0);
            const double x = 70 + i * 12.8, y = 415 - h / 2;
            cairo_new_sub_path(cr);
            cairo_arc(cr, x + 4, y + 4, 4, M_PI, 1.5 * M_PI);
            cairo_arc(cr, x + 4, y + 4, 4, 1.5 * M_PI, 2 * M_PI);
            cairo_arc(cr, x + 4, y + h - 4, 4, 0, 0.5 * M_PI);
            cairo_arc(cr, x + 4, y + h - 4, 4, 0.5 * M_PI, M_PI);
            cairo_close_path(cr);
        }
        cairo_fill(cr);
        cairo_destroy(cr);
        phase += 1;
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_PlainCairoBars)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
