#include "platform/ui/window/DesktopWindow.h"
#include "platform/ui/window/FrameSync.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/ui/animation/CADisplayLink.h"
#include "platform/ui/animation/CATransaction.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/TouchHold.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/window/EmbeddedWidget.h"
#include "platform/ui/window/OverPagesPane.h"
#include "platform/ui/window/SurfacePixels.h"
#include "platform/ui/window/WidgetPlacer.h"
#include "platform/ui/window/WindowCanvas.h"
#include "platform/ui/window/WindowPixels.h"

namespace platform {

// The touches the pointer holds down: one, or two with Control.
struct DesktopWindow::Touch {
    UITouchSet touches;
};

// The picture fills the window; the widgets of embedded views lie over it (see WidgetPlacer), and
// the views painted over those above them (see OverPagesPane).
struct DesktopWindow::Widgets {
    GtkWidget* window = nullptr;
    GtkWidget* area = nullptr;
    std::unique_ptr<WidgetPlacer> placer;
    std::unique_ptr<OverPagesPane> overPages;
    size_t widgetsTaken = 0;  // by the placer, when the pane was last put above them
    GtkGesture* pointer = nullptr;
    WindowPixels pixels;
    ~Widgets() {
        pixels.reset();
        placer.reset();
        overPages.reset();
        if (pointer) g_object_unref(pointer);
        if (window) gtk_widget_destroy(window);
    }
};

namespace {
constexpr long kFramesPerSecond = 30;

bool anyAnimation(const CALayer& layer) {
    if (layer.hasAnimations()) return true;
    if (layer.mask() && anyAnimation(*layer.mask())) return true;
    for (const auto& sub : layer.sublayers())
        if (anyAnimation(*sub)) return true;
    return false;
}

DesktopWindow* self(gpointer data) { return static_cast<DesktopWindow*>(data); }
}  // namespace

bool DesktopWindow::displayAvailable() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland)) return false;
    return gtk_init_check(nullptr, nullptr);
}

std::shared_ptr<DesktopWindow> DesktopWindow::make(std::shared_ptr<UIWindow> window, Options options) {
    if (!displayAvailable()) return nullptr;
    return std::shared_ptr<DesktopWindow>(new DesktopWindow(std::move(window), std::move(options)));
}

DesktopWindow::DesktopWindow(std::shared_ptr<UIWindow> window, Options options)
    : window_(window), options_(std::move(options)), canvas_(std::make_unique<WindowCanvas>()),
      widgets_(std::make_unique<Widgets>()), touch_(std::make_unique<Touch>()) {
    auto& w = *widgets_;
    w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w.window), "Sonvale");
    w.area = gtk_drawing_area_new();
    gtk_widget_add_events(w.area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON_MOTION_MASK);
    gtk_widget_set_can_focus(w.area, TRUE);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), w.area);
    gtk_container_add(GTK_CONTAINER(w.window), overlay);
    w.placer = std::make_unique<WidgetPlacer>(overlay, [this](void* cr) { paintPicture(cr); });
    w.overPages = std::make_unique<OverPagesPane>(overlay, [this](void* cr) { paintOverPages(cr); });
    const CGRect bounds = window->bounds();
    gtk_window_set_default_size(GTK_WINDOW(w.window), int(std::lround(bounds.size.width)),
                                int(std::lround(bounds.size.height)));
    // Every handler is disconnected by the widgets' destruction, which the destructor does first.
    g_signal_connect(w.area, "draw", G_CALLBACK(+[](GtkWidget* area, cairo_t* cr, gpointer data) -> gboolean {
        return self(data)->paintPicture(cr);
    }), this);
    connectPointer();
    g_signal_connect(w.area, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle* a, gpointer data) {
        self(data)->sizeChanged({double(a->width), double(a->height)});
    }), this);
    g_signal_connect(w.window, "key-press-event", G_CALLBACK(+[](GtkWidget* window, GdkEventKey* e, gpointer data) -> gboolean {
        // A page that has the focus takes its keys itself.
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
        if (focus && focus != self(data)->widgets_->area) return FALSE;
        const guint32 c = gdk_keyval_to_unicode(e->keyval);
        if (c > 0 && c < 0x80) self(data)->keyPressed(char(c));
        return TRUE;
    }), this);
    g_signal_connect(w.window, "realize", G_CALLBACK(+[](GtkWidget* window, gpointer) {
        unsyncFrames(gtk_widget_get_window(window));
    }), nullptr);
    // Its X window goes (the widgets' destruction runs this while they still hold the pixels).
    g_signal_connect(w.window, "unrealize", G_CALLBACK(+[](GtkWidget*, gpointer pixels) {
        static_cast<WindowPixels*>(pixels)->reset();
    }), &w.pixels);
    g_signal_connect(w.window, "map-event", G_CALLBACK(+[](GtkWidget* window, GdkEvent*, gpointer) -> gboolean {
        // The keys come to the window as it shows, also on a display without a window manager,
        // where they would otherwise follow the pointer.
        gtk_window_present(GTK_WINDOW(window));
        return FALSE;
    }), nullptr);
    g_signal_connect(w.window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        self(data)->closeRequested();
        return TRUE;
    }), this);
}

DesktopWindow::~DesktopWindow() {
    widgets_.reset();
    stop();
}

// Every press of the primary button is taken before any widget sees it, the picture's, the pane's
// or an embedded page's, and becomes a touch on the UIWindow, as a finger on a phone's screen
// reaches the recognizers of the view it lands on and of that view's ancestors before the view
// itself: a page then gets its press from its web view's own touch handling, so an ad that watches
// for touches on its page sees the person's click. With Control held the press is two fingers.
void DesktopWindow::connectPointer() {
    auto& w = *widgets_;
    GtkGesture* drag = gtk_gesture_drag_new(w.window);
    w.pointer = drag;
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), 1);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(drag), GTK_PHASE_CAPTURE);
    g_signal_connect(drag, "drag-begin", G_CALLBACK(+[](GtkGestureDrag* gesture, double x, double y, gpointer data) {
        GdkEventSequence* sequence = gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(gesture));
        const GdkEvent* event = gtk_gesture_get_last_event(GTK_GESTURE(gesture), sequence);
        if (!event) {
            gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
            return;
        }
        gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
        auto* me = self(data);
        GdkModifierType state{};
        const bool control = gdk_event_get_state(event, &state) && (state & GDK_CONTROL_MASK);
        // Keys go back to the screen from a page that had them, unless the press is on a page,
        // which takes the focus as its press reaches it.
        GtkWidget* pressed = gtk_get_event_widget(const_cast<GdkEvent*>(event));
        if (control || pressed == me->widgets_->area || pressed == me->widgets_->overPages->widget())
            gtk_widget_grab_focus(me->widgets_->area);
        me->mouseDown(me->pointInPicture(x, y), control ? Fingers::Two : Fingers::One);
    }), this);
    g_signal_connect(drag, "drag-update", G_CALLBACK(+[](GtkGestureDrag* gesture, double dx, double dy, gpointer data) {
        double x = 0;
        double y = 0;
        if (gtk_gesture_drag_get_start_point(gesture, &x, &y)) self(data)->mouseDragged(self(data)->pointInPicture(x + dx, y + dy));
    }), this);
    g_signal_connect(drag, "drag-end", G_CALLBACK(+[](GtkGestureDrag* gesture, double dx, double dy, gpointer data) {
        double x = 0;
        double y = 0;
        if (gtk_gesture_drag_get_start_point(gesture, &x, &y)) self(data)->mouseUp(self(data)->pointInPicture(x + dx, y + dy));
    }), this);
}

CGPoint DesktopWindow::pointInPicture(double x, double y) const {
    int ax = 0;
    int ay = 0;
    gtk_widget_translate_coordinates(widgets_->window, widgets_->area, int(std::lround(x)), int(std::lround(y)), &ax, &ay);
    return {double(ax), double(ay)};
}

void DesktopWindow::start() {
    if (observer_) return;
    std::weak_ptr<DesktopWindow> weak = weak_from_this();
    observer_ = CATransaction::addCommitObserver([weak] {
        if (auto me = weak.lock()) me->changed();
    });
    link_ = CADisplayLink::displayLinkWithHandler([weak](CADisplayLink&) {
        if (auto me = weak.lock()) me->frame();
    });
    // Each frame is paid by the listener for as long as something moves (the visualiser always
    // does while playing): thirty a second keep the bars and a scrolling title smooth at half
    // the processor time of sixty.
    link_->setPreferredFramesPerSecond(kFramesPerSecond);
    link_->addToMainRunLoop();
    EmbeddedWidget::setShownOnDesktop(window_, true);
    if (widgets_) gtk_widget_show_all(widgets_->window);
    dirty_ = true;
    frame();
}

void DesktopWindow::changed() {
    dirty_ = true;
    if (link_) link_->setPaused(false);
}

// While nothing changes or moves the link sleeps, so a still window costs no wake-ups.
void DesktopWindow::frame() {
    redraw();
    if (link_ && !dirty_ && !wasAnimating_) link_->setPaused(true);
}

void DesktopWindow::stop() {
    // Widgets given back now are shown by their owners.
    EmbeddedWidget::setShownOnDesktop(window_, false);
    if (widgets_) widgets_->placer->releaseAll();
    if (observer_) CATransaction::removeCommitObserver(observer_);
    observer_ = 0;
    if (link_) link_->invalidate();
    link_.reset();
    if (widgets_) widgets_->pixels.reset();
    if (widgets_ && widgets_->window) gtk_widget_hide(widgets_->window);
}

bool DesktopWindow::animating() const {
    auto window = window_.lock();
    return window && anyAnimation(*window->layer());
}

bool DesktopWindow::redraw() {
    auto window = window_.lock();
    if (!window) return false;
    const bool moving = animating();
    if (!dirty_ && !moving && !wasAnimating_) return false;
    wasAnimating_ = moving;
    dirty_ = false;
    if (widgets_) scale_ = gtk_widget_get_scale_factor(widgets_->area);
    // Widgets are shown only while the window is.
    if (widgets_ && observer_) canvas_->setLocatedLayers(widgets_->placer->gather(*window));
    if (!canvas_->paint(*window, scale_)) return false;
    if (widgets_ && observer_) {
        auto& w = *widgets_;
        w.placer->place(canvas_->placements());
        if (w.placer->taken() != w.widgetsTaken) w.overPages->raise();
        w.widgetsTaken = w.placer->taken();
        // While a controller comes or goes the window takes no touches, nor do its pages.
        w.overPages->update(canvas_->overPages(), canvas_->overPagesDamage(), scale_, isHoldingTouches(*window));
    }
    if (canvas_->damage().empty()) return false;
    framesPainted_++;
    if (widgets_) present(canvas_->damage());
    return true;
}

// Only the damage goes to the display. Damage beside the embedded pages is drawn on the window at
// once: going through GTK's frame would cost two more turns of the main loop on every frame, and
// the visualiser moves on every one. Damage that touches a page waits for GTK's frame, which
// draws the page over the picture.
void DesktopWindow::present(const std::vector<PixelRect>& damage) {
    GdkWindow* shown = gtk_widget_get_window(widgets_->window);
    const bool direct = shown && gtk_widget_get_mapped(widgets_->window);
    cairo_region_t* region = cairo_region_create();
    for (const PixelRect& r : damage) {
        const int x = int(std::floor(r.x / scale_)), y = int(std::floor(r.y / scale_));
        const GdkRectangle box{x, y, int(std::ceil((r.x + r.width) / scale_)) - x,
                               int(std::ceil((r.y + r.height) / scale_)) - y};
        const CGRect points{{double(box.x), double(box.y)}, {double(box.width), double(box.height)}};
        const bool nearPage = std::ranges::any_of(canvas_->placements(), [&](const auto& placement) {
            return !CGRectIsEmpty(placement.visible) && CGRectIntersectsRect(CGRectInset(placement.visible, -1, -1), points);
        });
        if (direct && !nearPage) cairo_region_union_rectangle(region, &box);
        else gtk_widget_queue_draw_area(widgets_->area, box.x, box.y, box.width, box.height);
    }
    if (canvas_->surface() && !cairo_region_is_empty(region)) {
        int ax = 0;
        int ay = 0;
        gtk_widget_translate_coordinates(widgets_->area, widgets_->window, 0, 0, &ax, &ay);
        cairo_region_translate(region, ax, ay);
        // The picture is opaque: drawn on the window's own pixels, it needs no buffer in between.
        if (cairo_surface_t* pixels = widgets_->pixels.of(shown)) {
            cairo_t* cr = cairo_create(pixels);
            gdk_cairo_region(cr, region);
            cairo_clip(cr);
            cairo_translate(cr, ax, ay);
            paintPicture(cr);
            cairo_destroy(cr);
            cairo_surface_flush(pixels);
        } else {
            GdkDrawingContext* context = gdk_window_begin_draw_frame(shown, region);
            cairo_t* cr = gdk_drawing_context_get_cairo_context(context);
            cairo_translate(cr, ax, ay);
            paintPicture(cr);
            gdk_window_end_draw_frame(shown, context);
        }
        gdk_display_flush(gdk_window_get_display(shown));
    }
    cairo_region_destroy(region);
}

std::shared_ptr<const CGImage> DesktopWindow::snapshot() const { return canvas_->snapshot(); }

namespace {
// A picture of device pixels, painted in window points.
bool paintPixels(void* context, void* pixels, double scale) {
    auto* surface = static_cast<cairo_surface_t*>(pixels);
    if (!surface) return false;
    auto* cr = static_cast<cairo_t*>(context);
    cairo_save(cr);
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return true;
}
}  // namespace

bool DesktopWindow::paintPicture(void* cr) const { return paintPixels(cr, canvas_->surface(), scale_); }

void DesktopWindow::paintOverPages(void* cr) const { paintPixels(cr, canvas_->overPagesSurface(), scale_); }

std::shared_ptr<const CGImage> DesktopWindow::screenshot() const {
    if (!widgets_) return nullptr;
    GdkWindow* shown = gtk_widget_get_window(widgets_->window);
    if (!shown || !gtk_widget_get_mapped(widgets_->window)) return nullptr;
    const int scale = gdk_window_get_scale_factor(shown);
    const int width = gdk_window_get_width(shown), height = gdk_window_get_height(shown);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width * scale, height * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    // Widgets moved since the last frame are placed first, as the frame would.
    gtk_container_check_resize(GTK_CONTAINER(widgets_->window));
    gtk_widget_draw(widgets_->window, cr);
    cairo_destroy(cr);
    auto pixels = pixelsOfSurface(surface);
    cairo_surface_destroy(surface);
    return pixels;
}

size_t DesktopWindow::embeddedWidgets() const { return widgets_ ? widgets_->placer->count() : 0; }

void DesktopWindow::mouseDown(CGPoint point, Fingers fingers) {
    auto window = window_.lock();
    if (!window) return;
    for (auto& touch : touch_->touches) window->cancelTouch(touch);
    touch_->touches = fingers == Fingers::Two ? window->beginTouches({point, point}) : UITouchSet{window->beginTouch(point)};
}

void DesktopWindow::mouseDragged(CGPoint point) {
    auto window = window_.lock();
    if (!window) return;
    for (auto& touch : touch_->touches) window->moveTouch(touch, point);
}

void DesktopWindow::mouseUp(CGPoint point) {
    auto window = window_.lock();
    if (!window) return;
    auto touches = std::move(touch_->touches);
    touch_->touches.clear();
    for (auto& touch : touches) window->moveTouch(touch, point);
    for (auto& touch : touches) window->endTouch(touch);
}

void DesktopWindow::requestSize(CGSize points) {
    if (widgets_) gtk_window_resize(GTK_WINDOW(widgets_->window), int(std::lround(points.width)), int(std::lround(points.height)));
}

void DesktopWindow::sizeChanged(CGSize points) {
    auto window = window_.lock();
    if (!window || points.width < 1 || points.height < 1) return;
    const CGRect bounds = window->bounds();
    if (std::abs(bounds.size.width - points.width) < 0.5 && std::abs(bounds.size.height - points.height) < 0.5) return;
    const bool landscape = points.width > points.height;
    UIDevice::currentDevice().setOrientation(landscape ? UIDeviceOrientation::LandscapeLeft : UIDeviceOrientation::Portrait);
    auto scene = window->windowScene();
    if (scene)
        scene->setInterfaceOrientation(landscape ? UIInterfaceOrientation::LandscapeRight : UIInterfaceOrientation::Portrait);
    UIScreen::mainScreen()->setBounds({{0, 0}, points});
    if (scene) scene->screenDidChange();
    else window->setFrame({{0, 0}, points});
    changed();
    if (options_.onResize) options_.onResize(points);
}

void DesktopWindow::keyPressed(char key) {
    if (options_.onKey) options_.onKey(key);
}

void DesktopWindow::closeRequested() {
    if (options_.onClose) options_.onClose();
}

}  // namespace platform
