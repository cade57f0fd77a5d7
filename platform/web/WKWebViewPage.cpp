// The web view's members that work through its page channel or draw the page: media and
// snapshots.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <vector>
#include <utility>

#include "platform/web/WKError.h"
#include "platform/web/WKWebView.h"
#include "platform/web/gtk/PageChannel.h"

namespace platform {

namespace {

// The engine draws in premultiplied native-endian ARGB; images hold straight RGBA bytes.
std::shared_ptr<UIImage> imageOfSurface(cairo_surface_t* surface, double scale) {
    // Only image surfaces expose their pixels in memory; a nullptr from here reaches the caller of
    // takeSnapshot as an error.
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
    // Cairo may hold back drawing, so it must be flushed before the bytes are read directly.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || width <= 0 || height <= 0 || (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24))
        return nullptr;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        // Rows lie `stride` bytes apart, which can be more than width * 4, while the output is
        // packed without padding.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = row[x];
            // RGB24 leaves the top byte undefined, so such pixels count as opaque.
            const uint32_t alpha = format == CAIRO_FORMAT_ARGB32 ? pixel >> 24 : 255;
            auto straight = [alpha](uint32_t c) {
                // Undoes the premultiplication, with alpha / 2 added to round to nearest: c = 64
                // at alpha 128 gives (16320 + 64) / 128 = 128. Alpha 0 would divide by zero, and a
                // channel above its alpha would exceed 255 without the clamp.
                return static_cast<uint8_t>(alpha == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + alpha / 2) / alpha));
            };
            uint8_t* out = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            out[0] = straight((pixel >> 16) & 0xff);
            out[1] = straight((pixel >> 8) & 0xff);
            out[2] = straight(pixel & 0xff);
            out[3] = static_cast<uint8_t>(alpha);
        }
    }
    return UIImage::imageWithCGImage(CGImage::make(static_cast<size_t>(width), static_cast<size_t>(height), std::move(rgba)), scale);
}

// State for the snapshot callback, which is a plain C function pointer and cannot capture; it
// travels as the user data pointer.
struct SnapshotCall {
    WKWebView::SnapshotCompletion completion;
    double scale;
};

}  // namespace

void WKWebView::takeSnapshot(SnapshotCompletion completion) {
    WebKitWebView* view = page_->view();
    const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(view));
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back ownership of the call allocated below, so it is freed on every path, also
            // when there is no completion.
            std::unique_ptr<SnapshotCall> call(static_cast<SnapshotCall*>(data));
            GError* error = nullptr;
            cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            std::shared_ptr<UIImage> image = surface ? imageOfSurface(surface, call->scale) : nullptr;
            // Copied before the error is freed. The fallback text also covers a surface that
            // arrived without an error but that imageOfSurface could not convert.
            const std::string reason = error ? error->message : "The page could not be drawn";
            if (surface) cairo_surface_destroy(surface);
            if (error) g_error_free(error);
            // Checked only after the surface and error are released, so a missing completion leaks
            // neither.
            if (!call->completion) return;
            if (image) {
                call->completion(std::move(image));
            } else {
                call->completion(makeWKError(WKErrorCode::Unknown, reason));
            }
        },
        new SnapshotCall{std::move(completion), scale});
}

void WKWebView::setAllMediaPlaybackSuspended(bool suspended, std::function<void()> completion) {
    page_->setMediaSuspended(suspended, std::move(completion));
}

}  // namespace platform
