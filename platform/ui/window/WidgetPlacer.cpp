#include "platform/ui/window/WidgetPlacer.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/window/EmbeddedWidget.h"

namespace platform {

// Each widget sits in a clip of its own (a GtkLayout: it draws its children only inside its
// allocation and asks for no more room than it is given), scrolled to the visible part. Clips are
// children of the window's overlay, each over the part of the picture its page covers, so the
// mouse elsewhere reaches the picture.
struct WidgetPlacer::Held {
    std::weak_ptr<EmbeddedWidget> owner;
    const EmbeddedWidget* key;
    GtkWidget* widget;  // not owned: valid while `owner` lives
    GtkWidget* clip;
    std::shared_ptr<const CALayer> layer;
    // What the widget was last given, so that a frame that moves nothing touches no widget.
    std::optional<std::pair<CGRect, CGRect>> placed;  // the visible part and the whole frame
};

namespace {
int rounded(double v) { return int(std::lround(v)); }
}  // namespace

WidgetPlacer::WidgetPlacer(void* layer, std::function<void(void* cr)> paintPicture)
    : layer_(layer), paintPicture_(std::move(paintPicture)) {}

namespace {
// A clip's drawing: the picture under it, then its page composited over that. The engine may
// paint its clear pixels as they are (not over what lies below), hence the group.
gboolean drawOverPicture(GtkWidget* clip, cairo_t* cr, gpointer data) {
    const auto& paintPicture = *static_cast<const std::function<void(void*)>*>(data);
    int x = 0, y = 0;
    if (GtkWidget* top = gtk_widget_get_toplevel(clip); paintPicture && top != clip)
        gtk_widget_translate_coordinates(clip, top, 0, 0, &x, &y);
    if (paintPicture) {
        cairo_save(cr);
        cairo_translate(cr, -x, -y);
        paintPicture(cr);
        cairo_restore(cr);
    }
    cairo_push_group(cr);
    GTK_WIDGET_GET_CLASS(clip)->draw(clip, cr);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
    return TRUE;
}

// A person's press, drag and release over a page reach it only as its view's touches (see
// DesktopWindow.h), which its web view hands it as events of its own (send_event): the pointer's
// button events themselves, which the window has taken already, are kept from the page.
gboolean keepPointerButtonFromPage(GtkWidget*, GdkEvent* event, gpointer) {
    switch (event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
        return event->button.button == 1 && !event->button.send_event;
    case GDK_MOTION_NOTIFY:
        return (event->motion.state & GDK_BUTTON1_MASK) && !event->motion.send_event;
    default:
        return FALSE;
    }
}
}  // namespace

WidgetPlacer::~WidgetPlacer() { releaseAll(); }

size_t WidgetPlacer::count() const { return held_.size(); }

void WidgetPlacer::release(Held& held) {
    auto owner = held.owner.lock();
    // An owner may have taken its widget back already, or be gone (its widget with it).
    const bool ours = owner && gtk_widget_get_parent(held.widget) == held.clip;
    if (owner) g_signal_handlers_disconnect_by_func(held.widget, reinterpret_cast<gpointer>(keepPointerButtonFromPage), nullptr);
    if (ours) {
        g_object_ref(held.widget);
        gtk_container_remove(GTK_CONTAINER(held.clip), held.widget);
    }
    gtk_widget_destroy(held.clip);
    if (ours) {
        owner->widgetReleased();
        g_object_unref(held.widget);
    }
}

void WidgetPlacer::releaseAll() {
    auto held = std::move(held_);
    held_.clear();
    for (auto& h : held) release(*h);
}

std::vector<const CALayer*> WidgetPlacer::gather(const UIWindow& window) {
    auto widgets = EmbeddedWidget::all();
    auto wanted = [&](const std::shared_ptr<EmbeddedWidget>& w) {
        auto view = w->embeddedView();
        return view && view->window().get() == &window;
    };
    for (auto it = held_.begin(); it != held_.end();) {
        Held& h = **it;
        auto owner = h.owner.lock();
        if (owner && wanted(owner) && gtk_widget_get_parent(h.widget) == h.clip) {
            ++it;
            continue;
        }
        auto gone = std::move(*it);
        it = held_.erase(it);
        release(*gone);
    }
    for (const auto& w : widgets) {
        if (!wanted(w)) continue;
        if (std::any_of(held_.begin(), held_.end(), [&](const auto& h) { return h->key == w.get(); })) continue;
        auto* widget = static_cast<GtkWidget*>(w->toolkitWidget());
        auto held = std::make_unique<Held>(Held{w, w.get(), widget, gtk_layout_new(nullptr, nullptr),
                                                w->embeddedView()->layer(), std::nullopt});
        g_object_ref(widget);
        if (GtkWidget* parent = gtk_widget_get_parent(widget)) gtk_container_remove(GTK_CONTAINER(parent), widget);
        gtk_layout_put(GTK_LAYOUT(held->clip), widget, 0, 0);
        g_object_unref(widget);
        g_signal_connect(widget, "event", G_CALLBACK(keepPointerButtonFromPage), nullptr);
        g_signal_connect(held->clip, "draw", G_CALLBACK(drawOverPicture), const_cast<std::function<void(void*)>*>(&paintPicture_));
        gtk_widget_set_halign(held->clip, GTK_ALIGN_START);
        gtk_widget_set_valign(held->clip, GTK_ALIGN_START);
        gtk_overlay_add_overlay(GTK_OVERLAY(layer_), held->clip);
        held_.push_back(std::move(held));
        ++taken_;
    }
    std::vector<const CALayer*> layers;
    for (const auto& h : held_) layers.push_back(h->layer.get());
    return layers;
}

void WidgetPlacer::place(const std::vector<WindowCanvas::Placement>& placements) {
    for (const auto& h : held_) {
        auto found = std::find_if(placements.begin(), placements.end(),
                                  [&](const WindowCanvas::Placement& p) { return p.layer == h->layer.get(); });
        const CGRect visible = found == placements.end() ? CGRect{} : found->visible;
        const std::optional<PixelRect> points = widgetPoints(visible);
        if (!points) {
            gtk_widget_hide(h->clip);
            h->placed.reset();
            continue;
        }
        const std::pair<CGRect, CGRect> placing{visible, found->frame};
        if (h->placed && CGRectEqualToRect(h->placed->first, visible) && CGRectEqualToRect(h->placed->second, found->frame))
            continue;
        h->placed = placing;
        const CGRect frame = found->frame;
        const int width = std::max(1, rounded(frame.size.width)), height = std::max(1, rounded(frame.size.height));
        gtk_widget_set_size_request(h->widget, width, height);
        gtk_layout_set_size(GTK_LAYOUT(h->clip), guint(width), guint(height));
        gtk_widget_set_size_request(h->clip, points->width, points->height);
        gtk_widget_set_margin_start(h->clip, points->x);
        gtk_widget_set_margin_top(h->clip, points->y);
        // The adjustments' ranges follow the new sizes once the clip is allocated again.
        const double dx = visible.origin.x - frame.origin.x, dy = visible.origin.y - frame.origin.y;
        gtk_adjustment_configure(gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(h->clip)), dx, 0, width, 1, 1,
                                 std::max(1.0, visible.size.width));
        gtk_adjustment_configure(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(h->clip)), dy, 0, height, 1, 1,
                                 std::max(1.0, visible.size.height));
        gtk_widget_show(h->clip);
    }
}

}  // namespace platform
