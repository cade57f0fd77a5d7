#include "platform/ui/kit/UIImage.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "platform/foundation/Bundle.h"

namespace platform {

namespace {
// Images come from servers (artwork, logos); a few bytes of header can claim billions of
// pixels. Past this many pixels the loader is told to decode at 1 x 1 and the image is refused,
// so that no such buffer is ever allocated.
constexpr double kMaxPixels = 64.0 * 1024 * 1024;

void refuseOversizedImage(GdkPixbufLoader* loader, int width, int height, gpointer tooLarge) {
    if (static_cast<double>(width) * height > kMaxPixels) {
        *static_cast<bool*>(tooLarge) = true;
        gdk_pixbuf_loader_set_size(loader, 1, 1);
    }
}
}  // namespace

std::shared_ptr<UIImage> UIImage::imageWithData(const std::vector<uint8_t>& data, double scale) {
    return imageWithData(data.data(), data.size(), scale);
}

std::shared_ptr<UIImage> UIImage::imageWithData(const uint8_t* bytes, size_t length, double scale) {
    if (!bytes || length == 0 || !(scale > 0) || !std::isfinite(scale)) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool tooLarge = false;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(refuseOversizedImage), &tooLarge);
    GError* error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, bytes, length, &error);
    if (error) {
        g_error_free(error);
        error = nullptr;
    }
    ok = gdk_pixbuf_loader_close(loader, &error) && ok;
    if (error) g_error_free(error);
    std::shared_ptr<UIImage> image;
    GdkPixbuf* pixbuf = ok && !tooLarge ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf && gdk_pixbuf_get_width(pixbuf) > 0 && gdk_pixbuf_get_height(pixbuf) > 0) {
        image = std::make_shared<UIImage>();
        image->pixelWidth_ = gdk_pixbuf_get_width(pixbuf);
        image->pixelHeight_ = gdk_pixbuf_get_height(pixbuf);
        image->hasAlpha_ = gdk_pixbuf_get_has_alpha(pixbuf);
        image->scale_ = scale;
    }
    g_object_unref(loader);
    return image;
}

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return nullptr;
    struct Candidate {
        const char* suffix;
        double scale;
    };
    const Candidate candidates[] = {{"@3x.png", 3}, {"@2x.png", 2}, {".png", 1}, {".jpg", 1}, {".jpeg", 1}};
    // Screens ask for their pictures on every render: each is read and decoded once per bundle.
    static std::mutex cacheMutex;
    static auto* cache = new std::map<std::string, std::shared_ptr<UIImage>>();
    const std::string folder = Bundle::main()->bundlePath();
    const std::string key = folder + "/" + name;
    {
        std::lock_guard lock(cacheMutex);
        if (auto it = cache->find(key); it != cache->end()) return it->second;
    }
    std::shared_ptr<UIImage> found;
    for (const auto& c : candidates) {
        std::ifstream in(key + c.suffix, std::ios::binary);
        if (!in) continue;
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if ((found = imageWithData(bytes, c.scale))) {
            found->name_ = name;
            break;
        }
    }
    std::lock_guard lock(cacheMutex);
    return cache->emplace(key, found).first->second;
}

std::shared_ptr<UIImage> UIImage::systemImageNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    auto image = std::make_shared<UIImage>();
    image->symbolName_ = name;
    image->name_ = name;
    image->pixelWidth_ = image->pixelHeight_ = 20;
    image->hasAlpha_ = true;
    return image;
}

std::shared_ptr<UIImage> UIImage::imageWithRenderingMode(UIImageRenderingMode mode) const {
    auto copy = std::make_shared<UIImage>(*this);
    copy->renderingMode_ = mode;
    return copy;
}

}  // namespace platform
