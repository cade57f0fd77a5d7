#include "platform/ui/kit/UIImage.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "platform/foundation/Bundle.h"

namespace platform {

namespace {
// Pictures come from servers (logos, cover art, backgrounds), and a few bytes of header can
// claim any size: the decoder allocates the whole bitmap from that claim before it reads a
// pixel. The claim is read from the header and checked first. 4096 x 4096 (16 Mpx, 64 MB
// decoded) is several times the largest screen a picture fills (2732 x 2048 on the biggest
// tablet) and far above cover art (600 x 600), yet bounds what one picture can cost.
constexpr uint64_t kMaxPixels = 4096ull * 4096;

// Only the formats the system's pictures come in; the other loaders installed on the machine
// (BMP, TIFF, SVG, XPM, ...) never see outside bytes.
enum class Format { PNG, JPEG, GIF };

const char* loaderName(Format format) {
    switch (format) {
        case Format::PNG: return "png";
        case Format::JPEG: return "jpeg";
        case Format::GIF: return "gif";
    }
    return "";
}

struct Header {
    Format format;
    uint32_t width = 0, height = 0;
    // What decoding allocates, in pixels: the picture, or for a GIF the larger of its screen and
    // its frames together (the decoder makes a buffer for each frame).
    uint64_t decodedPixels = 0;
};

uint32_t bigEndian(const uint8_t* p, size_t bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

uint32_t littleEndian16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// PNG: the signature, then the IHDR chunk, which must come first.
std::optional<Header> pngHeader(const uint8_t* b, size_t n) {
    static const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n < 24 || std::memcmp(b, signature, sizeof signature) != 0) return std::nullopt;
    if (bigEndian(b + 8, 4) != 13 || std::memcmp(b + 12, "IHDR", 4) != 0) return std::nullopt;
    const uint32_t width = bigEndian(b + 16, 4), height = bigEndian(b + 20, 4);
    return Header{Format::PNG, width, height, uint64_t(width) * height};
}

// GIF: the logical screen, and every frame (image descriptor) up to the trailer, read as the
// decoder reads them.
std::optional<Header> gifHeader(const uint8_t* b, size_t n) {
    if (n < 13 || (std::memcmp(b, "GIF87a", 6) != 0 && std::memcmp(b, "GIF89a", 6) != 0)) return std::nullopt;
    const uint32_t width = littleEndian16(b + 6), height = littleEndian16(b + 8);
    auto colourTable = [](uint8_t flags) -> size_t { return flags & 0x80 ? 3u << ((flags & 7) + 1) : 0; };
    auto skipSubBlocks = [&](size_t pos) {
        while (pos < n) {
            const size_t length = b[pos];
            pos += 1 + length;
            if (length == 0) break;
        }
        return pos;
    };
    uint64_t frames = 0;
    size_t pos = 13 + colourTable(b[10]);
    while (pos < n && b[pos] != 0x3B) {
        if (b[pos] == 0x21) {  // extension: label, then sub-blocks
            pos = skipSubBlocks(pos + 2);
        } else if (b[pos] == 0x2C && pos + 10 <= n) {  // image descriptor, then colours and data
            frames += uint64_t(littleEndian16(b + pos + 5)) * littleEndian16(b + pos + 7);
            pos = skipSubBlocks(pos + 10 + colourTable(b[pos + 9]) + 1);
        } else {
            ++pos;  // the decoder skips bytes that start no block, and so does this count
        }
    }
    return Header{Format::GIF, width, height, std::max(uint64_t(width) * height, frames)};
}

// JPEG: the first frame header (SOFn), found by walking the marker segments before the scan.
// Only Huffman-coded sequential and progressive frames (SOF0 to SOF2), what cameras and servers
// write: the arithmetic-coded, lossless and hierarchical kinds are refused, the decoder can spin
// forever on a broken arithmetic-coded one.
std::optional<Header> jpegHeader(const uint8_t* b, size_t n) {
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    size_t pos = 2;
    while (pos + 4 <= n) {
        if (b[pos] != 0xFF) return std::nullopt;
        const uint8_t marker = b[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            pos += 2;
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame before the scan
        const uint32_t length = bigEndian(b + pos + 2, 2);
        if (length < 2) return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (marker > 0xC2 || length < 8 || pos + 9 > n) return std::nullopt;
            const uint32_t width = bigEndian(b + pos + 7, 2), height = bigEndian(b + pos + 5, 2);
            return Header{Format::JPEG, width, height, uint64_t(width) * height};
        }
        pos += 2 + length;
    }
    return std::nullopt;
}

std::optional<Header> readHeader(const uint8_t* b, size_t n) {
    if (auto h = pngHeader(b, n)) return h;
    if (auto h = jpegHeader(b, n)) return h;
    return gifHeader(b, n);
}

// The decoder's own idea of the size must be the header's; anything else is refused (and asked
// for at 1 x 1, which decoders that can decode scaled down honour).
struct Expected {
    uint32_t width, height;
    bool differs = false;
};

void checkPreparedSize(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* expected = static_cast<Expected*>(data);
    if (uint32_t(width) != expected->width || uint32_t(height) != expected->height) {
        expected->differs = true;
        gdk_pixbuf_loader_set_size(loader, 1, 1);
    }
}
}  // namespace

namespace {
// The decoder's rows may be padded and may lack alpha; images hold packed RGBA.
std::shared_ptr<const CGImage> pixelsOf(GdkPixbuf* pixbuf) {
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB)
        return nullptr;
    const size_t width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const size_t channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    if (channels != 3 && channels != 4) return nullptr;
    const uint8_t* source = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<uint8_t> rgba(width * height * 4);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = source + y * stride;
        uint8_t* out = rgba.data() + y * width * 4;
        for (size_t x = 0; x < width; ++x) {
            const uint8_t* p = row + x * channels;
            out[x * 4] = p[0];
            out[x * 4 + 1] = p[1];
            out[x * 4 + 2] = p[2];
            out[x * 4 + 3] = channels == 4 ? p[3] : 255;
        }
    }
    return CGImage::make(width, height, std::move(rgba));
}

// A pixbuf over a copy of the pixels: RGBA, or RGB when `withAlpha` is false.
GdkPixbuf* pixbufOf(const CGImage& pixels, bool withAlpha) {
    const size_t channels = withAlpha ? 4 : 3;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, withAlpha, 8, int(pixels.width()), int(pixels.height()));
    if (!pixbuf) return nullptr;
    const size_t stride = gdk_pixbuf_get_rowstride(pixbuf);
    uint8_t* target = gdk_pixbuf_get_pixels(pixbuf);
    for (size_t y = 0; y < pixels.height(); ++y) {
        const uint8_t* in = pixels.rgba().data() + y * pixels.bytesPerRow();
        uint8_t* row = target + y * stride;
        for (size_t x = 0; x < pixels.width(); ++x)
            for (size_t c = 0; c < channels; ++c) row[x * channels + c] = in[x * 4 + c];
    }
    return pixbuf;
}

std::optional<std::vector<uint8_t>> encode(const CGImage& pixels, bool withAlpha, const char* type,
                                           const char* option, const char* value) {
    GdkPixbuf* pixbuf = pixbufOf(pixels, withAlpha);
    if (!pixbuf) return std::nullopt;
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    const bool ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, &error, option, value, nullptr);
    g_object_unref(pixbuf);
    if (error) g_error_free(error);
    if (!ok || !buffer) return std::nullopt;
    std::vector<uint8_t> bytes(buffer, buffer + size);
    g_free(buffer);
    return bytes;
}
}  // namespace

std::shared_ptr<UIImage> UIImage::imageWithCGImage(std::shared_ptr<const CGImage> pixels, double scale) {
    if (!pixels || !(scale > 0) || !std::isfinite(scale)) return nullptr;
    auto image = std::make_shared<UIImage>();
    image->pixelWidth_ = double(pixels->width());
    image->pixelHeight_ = double(pixels->height());
    image->hasAlpha_ = pixels->hasTransparency();
    image->scale_ = scale;
    image->pixels_ = std::move(pixels);
    return image;
}

std::optional<std::vector<uint8_t>> UIImage::pngData() const {
    const auto pixels = cgImage();
    if (!pixels) return std::nullopt;
    return encode(*pixels, true, "png", "compression", "6");
}

std::optional<std::vector<uint8_t>> UIImage::jpegData(double compressionQuality) const {
    const auto pixels = cgImage();
    if (!pixels || std::isnan(compressionQuality)) return std::nullopt;
    const int quality = int(std::lround(std::clamp(compressionQuality, 0.0, 1.0) * 100));
    return encode(*pixels, false, "jpeg", "quality", std::to_string(quality).c_str());
}

std::shared_ptr<UIImage> UIImage::imageByPreparingThumbnailOfSize(CGSize size) const {
    const auto pixels = cgImage();
    if (!pixels || !(size.width > 0) || !(size.height > 0)) return nullptr;
    const double width = std::round(size.width * scale_), height = std::round(size.height * scale_);
    if (!(width >= 1 && height >= 1) || width * height > double(kMaxPixels)) return nullptr;
    GdkPixbuf* source = pixbufOf(*pixels, true);
    if (!source) return nullptr;
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, int(width), int(height), GDK_INTERP_BILINEAR);
    g_object_unref(source);
    if (!scaled) return nullptr;
    auto image = imageWithCGImage(pixelsOf(scaled), scale_);
    g_object_unref(scaled);
    if (image) image->renderingMode_ = renderingMode_;
    return image;
}

std::shared_ptr<UIImage> UIImage::imageWithData(const std::vector<uint8_t>& data, double scale) {
    return imageWithData(data.data(), data.size(), scale);
}

namespace {
struct Decoded {
    std::shared_ptr<const CGImage> pixels;
    bool hasAlpha = false;
};

// The whole picture, or no pixels when the decoder fails or disagrees with the header.
Decoded decode(const uint8_t* bytes, size_t length, const Header& header) {
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(loaderName(header.format), &error);
    if (!loader) {
        if (error) g_error_free(error);
        return {};
    }
    Expected expected{header.width, header.height};
    g_signal_connect(loader, "size-prepared", G_CALLBACK(checkPreparedSize), &expected);
    bool ok = gdk_pixbuf_loader_write(loader, bytes, length, &error);
    if (error) {
        g_error_free(error);
        error = nullptr;
    }
    ok = gdk_pixbuf_loader_close(loader, &error) && ok;
    if (error) g_error_free(error);
    Decoded decoded;
    GdkPixbuf* pixbuf = ok && !expected.differs ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf && gdk_pixbuf_get_width(pixbuf) > 0 && gdk_pixbuf_get_height(pixbuf) > 0) {
        decoded.pixels = pixelsOf(pixbuf);
        decoded.hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
    }
    g_object_unref(loader);
    return decoded;
}
}  // namespace

struct UIImage::DecodedOnDemand {
    DecodedOnDemand(const uint8_t* bytes, size_t length, const Header& header)
        : bytes(bytes, bytes + length), header(header) {}

    // The same bytes decoded when the image was made, so they decode again.
    std::shared_ptr<const CGImage> pixels() {
        std::lock_guard lock(mutex);
        if (!decoded) decoded = decode(bytes.data(), bytes.size(), header).pixels;
        return decoded;
    }

    const std::vector<uint8_t> bytes;
    const Header header;
    std::mutex mutex;
    std::shared_ptr<const CGImage> decoded;  // guarded by mutex
};

std::shared_ptr<UIImage> UIImage::imageWithData(const uint8_t* bytes, size_t length, double scale) {
    if (!bytes || length == 0 || !(scale > 0) || !std::isfinite(scale)) return nullptr;
    const auto header = readHeader(bytes, length);
    if (!header || header->width == 0 || header->height == 0 || header->decodedPixels > kMaxPixels) return nullptr;
    const Decoded decoded = decode(bytes, length, *header);
    auto image = imageWithCGImage(decoded.pixels, scale);
    if (!image) return nullptr;
    image->hasAlpha_ = decoded.hasAlpha;
    image->pixels_.reset();
    image->onDemand_ = std::make_shared<DecodedOnDemand>(bytes, length, *header);
    return image;
}

std::shared_ptr<const CGImage> UIImage::cgImage() const { return onDemand_ ? onDemand_->pixels() : pixels_; }

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return nullptr;
    struct Candidate {
        const char* suffix;
        double scale;
    };
    const Candidate candidates[] = {{"@3x.png", 3}, {"@2x.png", 2}, {".png", 1}, {".jpg", 1}, {".jpeg", 1}};
    // Screens ask for their pictures on every render: each is read and decoded once per bundle
    // while something holds it (a picture of a screen that is gone, the launch screen's, is let
    // go), and a name that has no picture is looked for once.
    static std::mutex cacheMutex;
    static auto* cache = new std::map<std::string, std::weak_ptr<UIImage>>();
    static auto* missing = new std::set<std::string>();
    const std::string folder = Bundle::main()->bundlePath();
    const std::string key = folder + "/" + name;
    {
        std::lock_guard lock(cacheMutex);
        if (missing->count(key)) return nullptr;
        if (auto it = cache->find(key); it != cache->end()) {
            if (auto image = it->second.lock()) return image;
        }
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
    if (!found) {
        missing->insert(key);
        return nullptr;
    }
    // Another thread may have read it meanwhile: both answers are the same picture.
    (*cache)[key] = found;
    return found;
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
