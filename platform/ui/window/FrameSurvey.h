#pragma once
// The survey of a window's next frame, made before it is painted: for each layer drawn, where
// its own pixels fall (a box of device pixels) and a key of everything that decides them: its
// values, what its view draws, and what it inherits (its place on the screen, its ancestors'
// clipping, group opacity and masks, its order among its siblings). The boxes whose keys differ
// from the last survey's, with those of layers gone, are the damage: the only pixels a frame
// must paint again. A survey also finds where the located layers lie (embedded widgets' places).
// Main thread only.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/util/Geometry.h"

namespace platform {

class CALayer;

// A rectangle of whole device pixels.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool intersects(const PixelRect& o) const {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
    bool operator==(const PixelRect&) const = default;
};

class FrameSurvey {
public:
    struct Placement {
        const CALayer* layer;
        CGRect frame;    // the box of its transformed bounds, in window points
        CGRect visible;  // the part of it its ancestors' clipping leaves
    };

    // Surveys the tree of `root`, drawn through `toDevice` (the root's superlayer space to
    // device pixels) into a surface of `width` x `height` pixels at `scale` pixels per point.
    void survey(const CALayer& root, const CGAffineTransform& toDevice, int width, int height, double scale,
                const std::vector<const CALayer*>& located);
    // What changed between the last two surveys, in device pixels, clipped to the surface.
    const std::vector<PixelRect>& damage() const { return damage_; }
    const std::vector<Placement>& placements() const { return placements_; }
    // The next survey's damage is the whole surface (a new surface, or one painted elsewhere).
    void forget();
    // Where the last survey found the drawings of `layer`'s tree (its own pixels and its
    // sublayers'); the whole surface for a layer it did not survey (a mask).
    PixelRect extent(const CALayer& layer) const;
    // The values of an animated layer as the last survey saw them (null for one it did not
    // see animated), so that a frame paints what it surveyed without computing them again.
    const CALayer* presented(const CALayer& model) const;

private:
    // One drawing of a layer (a replicator's sublayers are drawn once per copy), in drawing order.
    struct Mark {
        const CALayer* layer;
        uint64_t drawing;
        uint64_t key;
        PixelRect box;     // its own pixels
        PixelRect extent;  // its tree's
    };
    struct Context;
    struct Visit {
        uint64_t key = 0;  // of the whole tree
        PixelRect extent;
    };
    Visit visit(const CALayer& model, const Context& context, bool record);
    const CALayer& valuesOf(const CALayer& model);
    void compare();

    // Kept between frames so that a frame allocates nothing once the tree is steady.
    std::vector<Mark> marks_, previous_;
    std::vector<PixelRect> damage_;
    std::vector<Placement> placements_;
    std::unordered_map<const CALayer*, std::shared_ptr<CALayer>> presentations_;
    const std::vector<const CALayer*>* located_ = nullptr;
    PixelRect surface_;
    double scale_ = 1;
    bool forgotten_ = true;
};

}  // namespace platform
