#pragma once
// The pixels of a cairo image surface (premultiplied, native-endian ARGB) as a bitmap of
// straight RGBA.

#include <memory>

#include "platform/ui/animation/CGImage.h"

namespace platform {

// `surface` is a cairo_surface_t* of format ARGB32 or RGB24; null gives null.
std::shared_ptr<const CGImage> pixelsOfSurface(void* surface);

}  // namespace platform
