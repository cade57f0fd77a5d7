#pragma once
// Draws a layer tree into a bitmap, as a snapshot of what it shows: the root's bounds at
// `scale` pixels per point. Each visible layer, back to front (sublayers in order), draws its
// background colour, its contents stretched over its bounds, its sublayers and then its border,
// each scaled by the opacities on the way down. A pixel belongs to a layer when its centre lies
// inside the layer's bounds as they fall in the root (the bounding box under a transform), less
// the corners cut off by the corner radius. masksToBounds clips sublayers to the rectangle of
// the bounds. Shadows, masks and layer subclasses' own drawing (gradients) are not drawn.

#include <functional>
#include <memory>

#include "platform/ui/animation/CALayer.h"
#include "platform/ui/animation/CGImage.h"

namespace platform {

// The pixels a layer shows in place of its contents (those of a view that something else draws),
// or null for its contents.
using CALayerContentsProvider = std::function<std::shared_ptr<const CGImage>(const CALayer& layer)>;

// Null when the bounds are empty at that scale or too large to draw (over 4096 x 4096 pixels).
std::shared_ptr<const CGImage> CALayerRenderInImage(const CALayer& root, double scale,
                                                    const CALayerContentsProvider& contentsOf = nullptr);

}  // namespace platform
