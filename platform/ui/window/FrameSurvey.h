#pragma once
// The survey of a window's next frame, made before it is painted: for each layer drawn, where
// its own pixels fall (a box of device pixels) and a key of everything that decides them: its
// values, what its view draws, and what it inherits (its place on the screen, its ancestors'
// clipping, group opacity and masks, its order among its siblings). The boxes whose keys differ
// from the last survey's, with those of layers gone, are the damage: the only pixels a frame
// must paint again. A survey also finds where the located layers lie (embedded widgets' places).
// A blurred layer's own pixels are those of its whole tree, which it spreads over each other;
// so are those of a layer whose tree casts its shadow, which reaches past the tree.
// While no layer changes (only animations move), a survey takes the last one's findings for each
// subtree that nothing in it animates and that lies where it lay, without visiting it again.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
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

// The whole points an embedded widget covers for the part of it left visible (none when less
// than half a point is): what the window gives it, and so what views over it must cover.
std::optional<PixelRect> widgetPoints(const CGRect& visible);

// Whether the layer casts the shadow of its tree's pixels (rather than of its rounded bounds).
bool castsTreeShadow(const CALayer& layer);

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
    // The own pixels of the drawings painted after a located layer (its sublayers and all after its
    // tree) where they fall on its visible part (what lies over an embedded page), in device pixels; none without located layers.
    // An enabled control takes touches over its whole box, clear parts too, so its box is in it.
    const std::vector<PixelRect>& overLocated() const { return overLocated_; }
    // The next survey's damage is the whole surface (a new surface, or one painted elsewhere).
    void forget();
    // Where the last survey found the drawings of `layer`'s tree (its own pixels and its
    // sublayers'); the whole surface for a layer it did not survey (a mask).
    PixelRect extent(const CALayer& layer) const;
    // A key of everything `layer`'s tree draws as the last survey found it (0 for a layer it
    // did not survey): equal keys, equal pixels.
    uint64_t treeKey(const CALayer& layer) const;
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
        PixelRect touch;   // where it takes touches though it draws nothing there (a control's box)
        PixelRect extent;  // its tree's
        uint64_t treeKey = 0;
        size_t tree = 1;   // its tree's marks, its own first, in visiting order
    };
    struct Context;
    struct Visit {
        uint64_t key = 0;  // of the whole tree
        PixelRect extent;
        bool animated = false;  // some layer of the tree has animations
    };
    // What the last visit of a layer's tree found, where (its context), and its marks and
    // placements among the last survey's, in visiting order.
    struct Memo {
        uint64_t survey = 0;
        CGAffineTransform toDevice{};
        double clip[4]{};
        uint64_t inherited = 0;
        Visit visit;
        size_t marks = 0, marksEnd = 0, placements = 0, placementsEnd = 0;
    };
    struct MemoKey {
        const CALayer* layer;
        uint64_t drawing;
        bool operator==(const MemoKey&) const = default;
    };
    struct MemoHash {
        size_t operator()(const MemoKey& k) const;
    };
    Visit visit(const CALayer& model, const Context& context, bool record);
    // The last survey's findings for a tree that is as it was, appended to this survey's.
    const Visit* reuse(const CALayer& model, const Context& context);
    void remember(const CALayer& model, const Context& context, const Visit& visit, size_t marks, size_t placements);
    const CALayer& valuesOf(const CALayer& model);
    void compare();
    void findOverLocated();

    // Kept between frames so that a frame allocates nothing once the tree is steady.
    std::vector<Mark> marks_, previous_;
    std::vector<PixelRect> damage_;
    std::vector<Placement> placements_;
    std::vector<PixelRect> overLocated_;
    std::unordered_map<const CALayer*, std::shared_ptr<CALayer>> presentations_;
    std::unordered_map<MemoKey, Memo, MemoHash> memos_;
    // The last survey's marks and placements in visiting order (marks_ is sorted to compare).
    std::vector<Mark> visited_;
    std::vector<Placement> previousPlacements_;
    std::vector<const CALayer*> previousLocated_;
    uint64_t surveys_ = 0, changes_ = 0;
    bool steady_ = false;  // no layer changed since the last survey, which is reused where it holds
    const std::vector<const CALayer*>* located_ = nullptr;
    PixelRect surface_;
    double scale_ = 1;
    bool forgotten_ = true;
};

}  // namespace platform
