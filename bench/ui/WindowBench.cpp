// The desktop window's painting: one frame of a screen shaped like the main screen (background
// gradient, a rounded logo with a shadow, labels, symbol buttons, visualiser bars) while its
// now-playing line scrolls (what changed, and the whole picture; with the logo standing for an
// embedded page under a close button, as an ad's page lies), beside plain cairo and Pango
// painting the same shapes whole; and how many
// frames a still screen costs over ten seconds (the goal: none after the first).

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>

#include "marquee/MarqueeLabel.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/animation/CAGradientLayer.h"
#include "platform/ui/animation/CATransaction.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/window/DesktopWindow.h"
#include "platform/ui/window/WindowCanvas.h"

using namespace platform;

namespace {

void pump() {
    for (int i = 0; i < 100 && RunLoop::main().pump(); ++i) {
    }
}

struct MainScreenLike {
    std::shared_ptr<UIWindowScene> scene;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<MarqueeLabel> title;
    std::shared_ptr<UIView> logo;

    explicit MainScreenLike(bool scrolling) {
        scene = UIWindowScene::make();
        scene->setActivationState(UISceneActivationState::ForegroundActive);
        window = UIWindow::makeWithWindowScene(scene);
        auto controller = UIViewController::make();
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        auto root = controller->view();
        auto background = CAGradientLayer::layer();
        background->setFrame({{0, 0}, {390, 844}});
        background->setColors({{0.65, 0.89, 0.9, 1}, {0.1, 0.3, 0.35, 1}});
        root->layer()->addSublayer(background);

        std::vector<uint8_t> rgba(250 * 250 * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 0x20, rgba[i + 1] = 0x60, rgba[i + 2] = 0xc0, rgba[i + 3] = 255;
        logo = std::make_shared<UIImageView>(UIImage::imageWithCGImage(CGImage::make(250, 250, rgba)));
        logo->setFrame({{70, 120}, {250, 250}});
        logo->layer()->setCornerRadius(24);
        logo->layer()->setShadowColor(CGColor{0, 0, 0, 1});
        logo->layer()->setShadowOpacity(0.3);
        root->addSubview(logo);
        for (int i = 0; i < 5; ++i) {
            auto bar = UIView::make(CGRect{{135.0 + i * 25, 390}, {15, 50}});
            bar->setBackgroundColor(UIColor::colorWithRGBA(0.65, 0.89, 0.9));
            root->addSubview(bar);
        }
        auto name = std::make_shared<UILabel>(CGRect{{20, 560}, {350, 30}});
        name->setText("Sonvale Test Radio");
        name->setFont(UIFont::boldSystemFontOfSize(24));
        name->setTextAlignment(NSTextAlignment::Center);
        root->addSubview(name);
        title = MarqueeLabel::create(CGRectMake(20, 600, 350, 24));
        title->setFont(UIFont::systemFontOfSize(18));
        title->setFadeLength(10);
        title->setText(scrolling ? "Marlow Vance - Harbour Lights (extended harbour mix, live from the pier)" : "Short");
        root->addSubview(title);
        const char* symbols[] = {"pause.fill", "timer", "square.and.arrow.up", "line.3.horizontal"};
        for (int i = 0; i < 4; ++i) {
            auto button = UIView::make<UIButton>(UIButtonType::System, CGRect{{40.0 + i * 85, 680}, {60, 60}});
            button->setImage(UIImage::systemImageNamed(symbols[i]), UIControlStateNormal);
            root->addSubview(button);
        }
        CATransaction::flush();
        pump();
    }
    ~MainScreenLike() {
        window->setHidden(true);
        pump();
        UIApplication::sharedApplication()->reset();
    }
};

// One frame: the clock moves a sixtieth of a second and what changed is painted again (the
// scrolling line); with `whole`, the whole picture, as a frame after a resize is.
void BM_PaintScrollingMainScreen(benchmark::State& state) {
    const bool whole = state.range(0) != 0, page = state.range(1) != 0;
    RunLoop::main();
    VirtualClock::Scope clock;
    MainScreenLike screen(true);
    WindowCanvas canvas;
    if (page) {
        auto close = UIView::make<UIButton>(UIButtonType::System, CGRect{{70, 120}, {52, 52}});
        close->setImage(UIImage::systemImageNamed("xmark.circle.fill"), UIControlStateNormal);
        screen.window->rootViewController()->view()->addSubview(close);
        canvas.setLocatedLayers({screen.logo->layer().get()});
    }
    clock->advance(2);  // past the label's first hold
    pump();
    canvas.paint(*screen.window, 1);
    for (auto _ : state) {
        clock->advance(1.0 / 60);
        pump();
        if (whole) canvas.invalidate();
        canvas.paint(*screen.window, 1);
    }
}
BENCHMARK(BM_PaintScrollingMainScreen)
    ->ArgNames({"whole", "page"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The same shapes painted with cairo and Pango directly: the floor for a frame.
void BM_PlainCairoFrame(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 390, 844);
    cairo_surface_t* logo = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 250, 250);
    PangoFontMap* fonts = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(fonts);
    PangoLayout* name = pango_layout_new(context);
    pango_layout_set_text(name, "Sonvale Test Radio", -1);
    PangoLayout* title = pango_layout_new(context);
    pango_layout_set_text(title, "Marlow Vance - Harbour Lights (extended harbour mix, live from the pier)", -1);
    double offset = 0;
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, 844);
        cairo_pattern_add_color_stop_rgb(gradient, 0, 0.65, 0.89, 0.9);
        cairo_pattern_add_color_stop_rgb(gradient, 1, 0.1, 0.3, 0.35);
        cairo_set_source(cr, gradient);
        cairo_paint(cr);
        cairo_pattern_destroy(gradient);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
        cairo_rectangle(cr, 70, 123, 250, 250);
        cairo_fill(cr);
        cairo_set_source_surface(cr, logo, 70, 120);
        cairo_paint(cr);
        for (int i = 0; i < 5; ++i) cairo_rectangle(cr, 135 + i * 25, 390, 15, 50);
        cairo_fill(cr);
        cairo_move_to(cr, 100, 560);
        pango_cairo_show_layout(cr, name);
        cairo_save(cr);
        cairo_rectangle(cr, 20, 600, 350, 24);
        cairo_clip(cr);
        cairo_move_to(cr, 20 - offset, 600);
        pango_cairo_show_layout(cr, title);
        cairo_restore(cr);
        cairo_destroy(cr);
        offset = offset > 300 ? 0 : offset + 0.5;
    }
    g_object_unref(title);
    g_object_unref(name);
    g_object_unref(context);
    cairo_surface_destroy(logo);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_PlainCairoFrame)->Unit(benchmark::kMillisecond);

// Ten still seconds of a shown window with a short (still) title: frames painted after the first.
void BM_StillScreenFrames(benchmark::State& state) {
    RunLoop::main();
    VirtualClock::Scope clock;
    MainScreenLike screen(false);
    auto desktop = DesktopWindow::make(screen.window, {});
    if (!desktop) {
        state.SkipWithError("no display");
        return;
    }
    desktop->start();
    clock->advance(1);
    pump();
    size_t painted = 0;
    for (auto _ : state) {
        const size_t before = desktop->framesPainted();
        for (int i = 0; i < 600; ++i) {
            clock->advance(1.0 / 60);
            pump();
        }
        painted += desktop->framesPainted() - before;
    }
    state.counters["framesPainted"] = benchmark::Counter(double(painted), benchmark::Counter::kAvgIterations);
    desktop->stop();
}
BENCHMARK(BM_StillScreenFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
