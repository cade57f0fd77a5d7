/*
 * Walks a layer tree and finds which device pixels differ from the walk before. A walk leaves
 * marks in painting order, holding a hash of what decides the drawing's pixels and the box they
 * fill. survey() first uses that order to find what lies over the located layers, then sorts the
 * marks and compares them with the last survey's, so differing hashes or boxes become damage.
 * Subtrees without animations are copied from the last survey while nothing changed. extent() and
 * treeKey() answer from the last finished survey.
 */
#include "platform/ui/window/FrameSurvey.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/ui/animation/CAGradientLayer.h"
#include "platform/ui/animation/CALayer.h"
#include "platform/ui/animation/CAReplicatorLayer.h"
#include "platform/ui/animation/CATransaction.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/window/ViewDrawing.h"

namespace platform {

namespace {
// As the painter: copies a replicator draws at most, and the widest shadow blur (points).
constexpr long kMaxInstances = 256;
constexpr double kMaxShadowBlur = 100;
// As the painter: the widest blur of a layer's tree (points).
constexpr double kMaxLayerBlur = 100;

// Shifted xors and odd multiplications can each be undone, so two different inputs never mix to
// the same value; collisions can come only from combining values in Key.
uint64_t mix(uint64_t v) {
    v ^= v >> 30;
    v *= 0xbf58476d1ce4e5b9ULL;
    v ^= v >> 27;
    v *= 0x94d049bb133111ebULL;
    return v ^ (v >> 31);
}

// A running hash in which order counts: the value so far is mixed with each new one, so adding a
// then b generally differs from b then a.
struct Key {
    uint64_t value;
    Key& add(uint64_t v) {
        value = mix(value ^ mix(v + 0x9e3779b97f4a7c15ULL));
        return *this;
    }
    // Hashes the bit pattern, so the smallest change of a value counts. 0.0 and -0.0 give
    // different keys, which costs a repaint at worst.
    Key& add(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return add(bits);
    }
    // Without this overload a bool would convert equally well to uint64_t and to double, and the
    // call would be ambiguous.
    Key& add(bool v) { return add(uint64_t(v)); }
    Key& add(const void* p) { return add(uint64_t(reinterpret_cast<uintptr_t>(p))); }
    Key& add(std::string_view s) { return add(uint64_t(std::hash<std::string_view>{}(s))); }
    Key& add(const CGRect& r) { return add(r.origin.x).add(r.origin.y).add(r.size.width).add(r.size.height); }
    Key& add(const CGColor& c) { return add(c.red).add(c.green).add(c.blue).add(c.alpha); }
    Key& add(const CGAffineTransform& t) { return add(t.a).add(t.b).add(t.c).add(t.d).add(t.tx).add(t.ty); }
    // The font is taken by its name, size and weight, but the image by its address: another image
    // object counts as a change even with equal pixels.
    Key& add(const ViewDrawing& d) {
        add(uint64_t(d.kind)).add(std::string_view(d.text)).add(uint64_t(d.alignment)).add(d.color);
        if (d.font) add(std::string_view(d.font->fontName())).add(d.font->pointSize()).add(uint64_t(d.font->weight()));
        return add(d.image.get()).add(d.imageRect).add(d.tinted);
    }
};

// A box in device pixels, as doubles: x0, y0, x1, y1.
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Written as a negated comparison so that a box with a NaN edge counts as empty. Boxes that do
    // not meet intersect to one with its edges reversed, which is empty too.
    bool empty() const { return !(x1 > x0 && y1 > y0); }
    Box intersect(const Box& o) const { return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)}; }
    Box unite(const Box& o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
};

// Transforms all four corners, since under a rotation the extremes can come from any of them. A 10
// by 10 square at the origin turned by 45 degrees gives a box about 14.1 wide and high.
Box deviceBox(const CGAffineTransform& m, CGRect r) {
    if (!(r.size.width > 0 && r.size.height > 0)) return {};
    const CGPoint corners[4] = {r.origin,
                                {r.origin.x + r.size.width, r.origin.y},
                                {r.origin.x, r.origin.y + r.size.height},
                                {r.origin.x + r.size.width, r.origin.y + r.size.height}};
    Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const CGPoint& c : corners) {
        const CGPoint p = CGPointApplyAffineTransform(c, m);
        box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x), std::max(box.y1, p.y)};
    }
    return box;
}

CGRect outset(CGRect r, double by) {
    return {{r.origin.x - by, r.origin.y - by}, {r.size.width + 2 * by, r.size.height + 2 * by}};
}

CGRect offset(CGRect r, CGSize by) { return {{r.origin.x + by.width, r.origin.y + by.height}, r.size}; }

// Whole pixels, one more on each side for antialiasing.
PixelRect pixels(const Box& box, const Box& clip) {
    // Tested before widening, or an empty box would grow into one with pixels.
    if (box.empty()) return {};
    // Edges 10.2 and 20.5 become 9 and 22, a width of 13. The clip passed in is the whole surface,
    // whose edges are whole numbers, so the casts to int below cut nothing off.
    const Box b = Box{std::floor(box.x0) - 1, std::floor(box.y0) - 1, std::ceil(box.x1) + 1, std::ceil(box.y1) + 1}.intersect(clip);
    if (b.empty()) return {};
    return {int(b.x0), int(b.y0), int(b.x1 - b.x0), int(b.y1 - b.y0)};
}

// The smallest rectangle around both, which may include pixels in neither. Empty ones are skipped
// so that their origin does not stretch the result.
PixelRect unite(const PixelRect& a, const PixelRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.x + a.width, b.x + b.width) - x0, std::max(a.y + a.height, b.y + b.height) - y0};
}

CGRect points(const Box& box, double scale) {
    // Keeps the origin but gives a zero size, as a box left by a failed intersection would
    // otherwise have a negative one.
    if (box.empty()) return {{box.x0 / scale, box.y0 / scale}, {0, 0}};
    return {{box.x0 / scale, box.y0 / scale}, {(box.x1 - box.x0) / scale, (box.y1 - box.y0) / scale}};
}
}  // namespace

bool castsTreeShadow(const CALayer& layer) {
    return layer.shadowFollowsTree() && layer.shadowColor() && layer.shadowOpacity() > 0;
}

// What a layer gets from above during the walk. toDevice maps the parent's coordinates to device
// pixels, clip is in device pixels, and inherited is a hash of everything in the ancestors that
// affects how the layer is drawn.
struct FrameSurvey::Context {
    CGAffineTransform toDevice;
    Box clip;
    uint64_t inherited;
    // Which copy of each replicator on the way this drawing is (0 outside replicators).
    uint64_t drawing = 0;
    // No ancestor view has turned touches off.
    bool touchable = true;
};

void FrameSurvey::survey(const CALayer& root, const CGAffineTransform& toDevice, int width, int height, double scale,
                         const std::vector<const CALayer*>& located) {
    const PixelRect surface{0, 0, width, height};
    // Marks of another size or scale cannot be compared, so such a survey damages the whole
    // surface and reuses nothing.
    if (!(surface == surface_) || scale != scale_) forgotten_ = true;
    surface_ = surface;
    scale_ = scale;
    located_ = &located;
    ++surveys_;
    const uint64_t changes = CATransaction::changeCount();
    // Lets visit() copy results from the last survey. The located list must be equal as well,
    // because the copied placements were recorded for that list.
    steady_ = !forgotten_ && changes == changes_ && located == previousLocated_;
    changes_ = changes;
    previousLocated_ = located;
    // The last placements move aside rather than being cleared, since reuse() copies ranges out of
    // them while placements_ fills again.
    std::swap(previousPlacements_, placements_);
    placements_.clear();
    marks_.clear();
    presentations_.clear();
    visit(root, {toDevice, {0, 0, double(width), double(height)}, 0, 0}, true);
    // Keeps a copy in painting order, because the ranges in the memos are indices into that order
    // and compare() is about to sort marks_.
    visited_ = marks_;
    // A survey that visited the whole tree drops what it did not find (layers gone).
    if (!steady_) std::erase_if(memos_, [this](const auto& entry) { return entry.second.survey != surveys_; });

    findOverLocated();
    compare();
    // From here previous_ holds this survey's sorted marks, which extent() and treeKey() search
    // and the next compare() reads.
    std::swap(previous_, marks_);
}

// Takes effect at the next survey, which visits the whole tree and damages the whole surface.
void FrameSurvey::forget() { forgotten_ = true; }

std::optional<PixelRect> widgetPoints(const CGRect& visible) {
    // Less than half a point in either direction gives no rectangle. Anything larger gets at least
    // one point: a width of 0.6 at x 10.4 becomes x 10, width 1.
    if (visible.size.width < 0.5 || visible.size.height < 0.5) return std::nullopt;
    auto rounded = [](double v) { return int(std::lround(v)); };
    return PixelRect{std::max(0, rounded(visible.origin.x)), std::max(0, rounded(visible.origin.y)),
                     std::max(1, rounded(visible.size.width)), std::max(1, rounded(visible.size.height))};
}

PixelRect FrameSurvey::extent(const CALayer& layer) const {
    auto it = std::lower_bound(previous_.begin(), previous_.end(), &layer, [](const Mark& m, const CALayer* l) {
        return std::less<const CALayer*>()(m.layer, l);
    });
    // A layer with no mark, such as a hidden one, gets the whole surface, the answer that leaves
    // no pixel out. Otherwise the extents of all its drawings are united.
    if (it == previous_.end() || it->layer != &layer) return surface_;
    PixelRect all;
    for (; it != previous_.end() && it->layer == &layer; ++it) all = unite(all, it->extent);
    return all;
}

uint64_t FrameSurvey::treeKey(const CALayer& layer) const {
    auto it = std::lower_bound(previous_.begin(), previous_.end(), &layer, [](const Mark& m, const CALayer* l) {
        return std::less<const CALayer*>()(m.layer, l);
    });
    // Folds in the tree keys of all the layer's drawings in sorted order; a layer with no mark
    // gives 0.
    Key all{0};
    for (; it != previous_.end() && it->layer == &layer; ++it) all.add(it->treeKey);
    return all.value;
}

// Null for a layer that was not animated, or not reached, in the last survey. The pointer is good
// until the next survey clears the map.
const CALayer* FrameSurvey::presented(const CALayer& model) const {
    auto it = presentations_.find(&model);
    return it == presentations_.end() ? nullptr : it->second.get();
}

// Only an animated layer's presentation differs from its model; making one costs a copy, made
// once a survey (a replicator's sublayers are visited once per copy).
const CALayer& FrameSurvey::valuesOf(const CALayer& model) {
    if (!model.hasAnimations()) return model;
    if (const CALayer* seen = presented(model)) return *seen;
    auto presentation = model.presentationLayer();
    if (!presentation) return model;
    // The map owns the copy, so the reference stays valid while the walk goes on adding others.
    return *presentations_.emplace(&model, std::move(presentation)).first->second;
}

size_t FrameSurvey::MemoHash::operator()(const MemoKey& k) const {
    return size_t(mix(uint64_t(reinterpret_cast<uintptr_t>(k.layer)) ^ mix(k.drawing)));
}

// Takes over a whole subtree's result when nothing that went into it has changed, and returns null
// when it must be visited. The pointer leads into memos_, so visit() copies the result at once.
const FrameSurvey::Visit* FrameSurvey::reuse(const CALayer& model, const Context& context) {
    if (!steady_) return nullptr;
    auto it = memos_.find({&model, context.drawing});
    if (it == memos_.end()) return nullptr;
    Memo& memo = it->second;
    const Box& clip = context.clip;
    // The memo must come from the survey just before, as visited_ and previousPlacements_ hold
    // that one alone. Animated trees are left out because their values move without a change to
    // any layer.
    if (memo.survey + 1 != surveys_ || memo.visit.animated || memo.inherited != context.inherited ||
        !CGAffineTransformEqualToTransform(memo.toDevice, context.toDevice) || memo.clip[0] != clip.x0 ||
        memo.clip[1] != clip.y0 || memo.clip[2] != clip.x1 || memo.clip[3] != clip.y1)
        return nullptr;
    const size_t marks = marks_.size(), placements = placements_.size();
    // Marks can be copied to another position as they are, since their tree field is a count and
    // not an index.
    marks_.insert(marks_.end(), visited_.begin() + std::ptrdiff_t(memo.marks), visited_.begin() + std::ptrdiff_t(memo.marksEnd));
    placements_.insert(placements_.end(), previousPlacements_.begin() + std::ptrdiff_t(memo.placements),
                       previousPlacements_.begin() + std::ptrdiff_t(memo.placementsEnd));
    // Points the memo at the new ranges so the next survey can reuse it again. Memos deeper in the
    // tree keep their older survey number and are refused until those layers are visited again.
    memo = {surveys_, memo.toDevice, {clip.x0, clip.y0, clip.x1, clip.y1}, memo.inherited, memo.visit,
            marks, marks_.size(), placements, placements_.size()};
    return &memo.visit;
}

// marks and placements are the list sizes from before the visit, so the ranges stored cover the
// layer and its whole subtree.
void FrameSurvey::remember(const CALayer& model, const Context& context, const Visit& visit, size_t marks, size_t placements) {
    const Box& clip = context.clip;
    memos_[{&model, context.drawing}] = {surveys_, context.toDevice, {clip.x0, clip.y0, clip.x1, clip.y1}, context.inherited,
                                         visit, marks, marks_.size(), placements, placements_.size()};
}

namespace {
// The parts of `r` outside `cut`.
void subtract(const PixelRect& r, const PixelRect& cut, std::vector<PixelRect>& out) {
    if (!r.intersects(cut)) {
        out.push_back(r);
        return;
    }
    // Cuts r into full-width bands above and below, then the pieces left and right between them.
    // Taking 2 by 2 at (4, 4) out of 10 by 10 at the origin leaves 10 by 4 twice and 4 by 2 twice,
    // 96 pixels. A cut reaching past an edge gives that band no positive size.
    const int right = r.x + r.width, bottom = r.y + r.height;
    const int top = std::max(r.y, cut.y), low = std::min(bottom, cut.y + cut.height);
    const PixelRect parts[] = {{r.x, r.y, r.width, cut.y - r.y},
                               {r.x, cut.y + cut.height, r.width, bottom - (cut.y + cut.height)},
                               {r.x, top, cut.x - r.x, low - top},
                               {cut.x + cut.width, top, right - (cut.x + cut.width), low - top}};
    for (const PixelRect& part : parts)
        if (!part.empty()) out.push_back(part);
}
}  // namespace

// The marks are in painting order here (compare() sorts them), a tree's marks one after another.
// A view over one page that a later page covers lies under that page, so it is left out there;
// a page's own pixels are its engine's to draw, the views added to it lie over them.
void FrameSurvey::findOverLocated() {
    overLocated_.clear();
    struct Page {
        size_t mark;
        PixelRect box;
    };
    std::vector<Page> pages;
    for (const Placement& placement : placements_) {
        // Every pixel the page's widget covers, partly covered ones too: a view over the page is
        // drawn over it there, or the page's edge shows through the view.
        const std::optional<PixelRect> points = widgetPoints(placement.visible);
        auto it = std::find_if(marks_.begin(), marks_.end(), [&](const Mark& m) { return m.layer == placement.layer; });
        if (!points || it == marks_.end()) continue;
        // Scales the rounded points, not the exact box, to match the pixels of the widget. At
        // scale 2, x 10.4 and width 20.3 become points 10 and 20, then pixels 20 and 40.
        const PixelRect page{int(std::lround(points->x * scale_)), int(std::lround(points->y * scale_)),
                             int(std::lround(points->width * scale_)), int(std::lround(points->height * scale_))};
        pages.push_back({size_t(it - marks_.begin()), page});
    }
    auto pageAt = [&](size_t mark) {
        return std::any_of(pages.begin(), pages.end(), [&](const Page& p) { return p.mark == mark; });
    };
    for (const Page& page : pages) {
        // The page's own sublayers (views added to it) lie over its pixels, as all after it.
        for (size_t over = page.mark + 1; over < marks_.size(); ++over) {
            if (pageAt(over)) {
                // tree counts the layer's own mark and those below it, so together with the loop's
                // step this lands just after the subtree: from 5 with a tree of 3 to 7, then 8.
                over += marks_[over].tree - 1;
                continue;
            }
            // The touch box counts too, so an enabled control that draws nothing over the page
            // still yields a part there.
            for (const PixelRect& box : {marks_[over].box, marks_[over].touch}) {
                if (!box.intersects(page.box)) continue;
                const int x0 = std::max(box.x, page.box.x), y0 = std::max(box.y, page.box.y);
                std::vector<PixelRect> parts{{x0, y0, std::min(box.x + box.width, page.box.x + page.box.width) - x0,
                                              std::min(box.y + box.height, page.box.y + page.box.height) - y0}};
                for (const Page& later : pages) {
                    // Pages marked before this drawing lie under it and hide none of it, so only
                    // later ones are cut away.
                    if (later.mark < over) continue;
                    std::vector<PixelRect> left;
                    for (const PixelRect& part : parts) subtract(part, later.box, left);
                    parts = std::move(left);
                }
                overLocated_.insert(overLocated_.end(), parts.begin(), parts.end());
            }
        }
    }
}

// Both surveys sorted by layer and drawing, walked side by side: a drawing with another key or
// box, or found in one survey only, damages its boxes.
void FrameSurvey::compare() {
    damage_.clear();
    auto byLayer = [](const Mark& a, const Mark& b) {
        return a.layer != b.layer ? std::less<const CALayer*>()(a.layer, b.layer) : a.drawing < b.drawing;
    };
    // Sorts even when everything is damaged below, because these marks become previous_, which is
    // searched by bisection. std::less gives the unrelated pointers a dependable order.
    std::sort(marks_.begin(), marks_.end(), byLayer);
    if (forgotten_) {
        damage_.push_back(surface_);
        forgotten_ = false;
        return;
    }
    auto add = [this](const PixelRect& r) {
        if (!r.empty()) damage_.push_back(r);
    };
    size_t i = 0, j = 0;
    while (i < marks_.size() || j < previous_.size()) {
        if (j == previous_.size() || (i < marks_.size() && byLayer(marks_[i], previous_[j]))) {
            add(marks_[i++].box);
        } else if (i == marks_.size() || byLayer(previous_[j], marks_[i])) {
            add(previous_[j++].box);
        } else {
            // Both boxes are damaged, as a layer that moved must be drawn at its new place and
            // what lay behind it shown again at the old one.
            if (marks_[i].key != previous_[j].key || !(marks_[i].box == previous_[j].box)) {
                add(marks_[i].box);
                add(previous_[j].box);
            }
            ++i;
            ++j;
        }
    }
}

// Marks a layer, then its sublayers once per replicator copy, and returns the subtree's key,
// extent and whether anything in it is animated. With record false, as for masks, it works out the
// same result but leaves no marks, placements or memos. A hidden layer leaves no mark, so
// compare() damages the boxes it had before.
FrameSurvey::Visit FrameSurvey::visit(const CALayer& model, const Context& context, bool record) {
    if (record)
        if (const Visit* found = reuse(model, context)) return *found;
    const size_t firstMark = marks_.size(), firstPlacement = placements_.size();
    // Drawn values come from the presentation, while the delegate, mask and sublayers are read
    // from the model, whose addresses identify layers between surveys.
    const CALayer& layer = valuesOf(model);
    // A tree hidden by an animation shows again without a change to any layer.
    if (layer.isHidden() || layer.opacity() <= 0) return {.animated = model.hasAnimations()};
    const CGRect b = layer.bounds();
    const CGPoint position = layer.position(), anchor = layer.anchorPoint();
    // Applied to a point in reverse order: the anchor moves to the origin, the layer's transform
    // acts around it, then position places it in the parent. With bounds 100 by 50, anchor (0.5,
    // 0.5) and position (200, 100), the corner (0, 0) lands at (150, 75) in the parent.
    CGAffineTransform m = CGAffineTransformTranslate(context.toDevice, position.x, position.y);
    m = CGAffineTransformConcat(layer.affineTransform(), m);
    m = CGAffineTransformTranslate(m, -anchor.x * b.size.width - b.origin.x, -anchor.y * b.size.height - b.origin.y);
    const Box bounds = deviceBox(m, b);

    if (record && std::find(located_->begin(), located_->end(), &model) != located_->end())
        placements_.push_back({&model, points(bounds, scale_), points(bounds.intersect(context.clip), scale_)});

    const auto* view = dynamic_cast<const UIView*>(model.delegate().get());
    // A view draws through its own layer, so as the delegate of some other layer it adds nothing
    // there.
    if (view && view->layer().get() != &model) view = nullptr;
    const ViewDrawing content = view ? viewContent(*view, b) : ViewDrawing{};
    const ViewDrawing onTop = view ? buttonImage(*view, b) : ViewDrawing{};
    const auto* gradient = dynamic_cast<const CAGradientLayer*>(&layer);
    const auto& background = layer.backgroundColor();

    // The layer's own pixels: its background, shadow, contents, gradient, border and view's.
    Key key{context.inherited};
    // The full device transform is part of the key, so moving or scaling an ancestor changes the
    // keys of all layers drawn beneath it.
    key.add(m).add(b).add(layer.opacity()).add(layer.masksToBounds()).add(layer.cornerRadius());
    // The presence is hashed apart from the colour, so no background differs from one that equals
    // the default colour.
    key.add(background.has_value()).add(background.value_or(CGColor{}));
    key.add(layer.borderWidth()).add(layer.borderColor()).add(layer.contents().get());
    key.add(content).add(onTop).add(layer.blurRadius());
    // Touches reach a view only through ancestors that take them; an enabled control takes them
    // over its whole box.
    const bool touchable = context.touchable && (!view || view->isUserInteractionEnabled());
    const auto* control = dynamic_cast<const UIControl*>(view);
    const bool touched = touchable && control && control->isEnabled();
    key.add(touched);
    Box own;
    if ((background && background->alpha > 0) || (layer.borderWidth() > 0 && layer.borderColor().alpha > 0))
        own = bounds;
    const bool treeShadow = castsTreeShadow(layer);
    if (layer.shadowColor() && layer.shadowOpacity() > 0) {
        // The limit applies to the box alone; the key takes the radius as set.
        const double blur = std::min(layer.shadowRadius(), kMaxShadowBlur);
        key.add(*layer.shadowColor()).add(layer.shadowOpacity()).add(layer.shadowRadius());
        key.add(layer.shadowOffset().width).add(layer.shadowOffset().height).add(treeShadow);
        // With radius 10 and offset (0, 4), bounds of 100 by 100 at the origin give a shadow from
        // -15 to 115 across and -11 to 119 down. A tree shadow waits until the sublayers' extent
        // is known.
        if (!treeShadow) own = own.unite(deviceBox(m, outset(offset(b, layer.shadowOffset()), 1.5 * std::max(0.0, blur))));
    }
    // Collects what masksToBounds clips: gradient, contents and the view's drawing. The shadow and
    // the button image are added to own directly and may reach outside the bounds.
    Box inside;
    if (gradient) {
        key.add(gradient->startPoint().x).add(gradient->startPoint().y).add(gradient->endPoint().x).add(gradient->endPoint().y);
        for (const auto& c : gradient->colors()) key.add(c);
        for (double at : gradient->locations()) key.add(at);
        if (!gradient->colors().empty()) inside = bounds;
    }
    if (layer.contents()) inside = inside.unite(bounds);
    if (content.kind != ViewDrawing::Kind::None) inside = inside.unite(deviceBox(m, content.extent));
    if (layer.masksToBounds()) inside = inside.intersect(bounds);
    own = own.unite(inside);
    if (onTop.kind != ViewDrawing::Kind::None) own = own.unite(deviceBox(m, onTop.extent));

    // What the sublayers inherit: where they are drawn, the clip, and the group they are drawn
    // into (opacity and mask).
    Context inner{m, layer.masksToBounds() ? context.clip.intersect(bounds) : context.clip, context.inherited, context.drawing,
                  touchable};
    // Goes into the key of each sublayer, so a change of transform, clip, touchability, opacity or
    // mask here changes the keys all the way down.
    Key group{context.inherited};
    group.add(m).add(inner.clip.x0).add(inner.clip.y0).add(inner.clip.x1).add(inner.clip.y1);
    group.add(touchable);  // a tree's memo holds for one touchability only
    bool animated = model.hasAnimations();
    if (layer.opacity() < 1 || model.mask()) {
        group.add(layer.opacity());
        if (const auto& mask = model.mask()) {
            // The mask's pixels reach the screen only through this layer, so it is not marked
            // itself; its key changes those of the masked layers instead.
            const Visit masked = visit(*mask, {m, context.clip, 0, 0}, false);
            group.add(masked.key);
            animated = animated || masked.animated;
        }
        key.add(group.value);
    }
    const uint64_t ownKey = key.value;
    const Box surfaceBox{0, 0, double(surface_.width), double(surface_.height)};
    // Clipped first and widened after, so the antialiasing margin may pass an ancestor's clip by a
    // pixel but never the surface.
    const PixelRect ownBox = pixels(own.intersect(context.clip), surfaceBox);
    const PixelRect touchBox = touched ? pixels(bounds.intersect(context.clip), surfaceBox) : PixelRect{};
    // An index, because visiting the sublayers appends to marks_ and may move its storage.
    const size_t index = marks_.size();
    if (record) marks_.push_back({&model, context.drawing, ownKey, ownBox, touchBox, ownBox});

    Key tree{ownKey};
    PixelRect extent = ownBox;
    const auto* replicator = dynamic_cast<const CAReplicatorLayer*>(&layer);
    // A count below 1 still draws the sublayers once.
    const long copies = replicator ? std::clamp(replicator->instanceCount(), 1L, kMaxInstances) : 1;
    const double cx = b.origin.x + anchor.x * b.size.width, cy = b.origin.y + anchor.y * b.size.height;
    const auto& sublayers = model.sublayers();
    for (long i = 0; i < copies; ++i) {
        Context copy = inner;
        copy.drawing = context.drawing * uint64_t(kMaxInstances) + uint64_t(i);
        if (i > 0) {
            // Moves the anchor point to the origin and back, so that a copy turns or scales about
            // the replicator's anchor and not its corner.
            copy.toDevice = CGAffineTransformTranslate(m, cx, cy);
            copy.toDevice = CGAffineTransformConcat(CATransform3DGetAffineTransform(replicator->transformOfInstance(i)), copy.toDevice);
            copy.toDevice = CGAffineTransformTranslate(copy.toDevice, -cx, -cy);
        }
        for (size_t j = 0; j < sublayers.size(); ++j) {
            // The copy and the place among the siblings are hashed, so swapping two sublayers
            // repaints both although neither changed itself.
            copy.inherited = Key{group.value}.add(uint64_t(i)).add(uint64_t(j)).value;
            const Visit sub = visit(*sublayers[j], copy, record);
            tree.add(sub.key);
            extent = unite(extent, sub.extent);
            animated = animated || sub.animated;
        }
    }
    const bool blurred = layer.blurRadius() > 0 && !extent.empty();
    const Box surfaceBounds{0, 0, double(surface_.width), double(surface_.height)};
    if (blurred) {
        // The blur spreads the tree's pixels by three standard deviations.
        const double spread = 3 * std::min(layer.blurRadius(), kMaxLayerBlur) * scale_;
        // A radius of 4 at scale 2 grows the extent by 24 pixels on each side.
        const Box grown{extent.x - spread, extent.y - spread, extent.x + extent.width + spread,
                        extent.y + extent.height + spread};
        extent = pixels(grown.intersect(context.clip), surfaceBounds);
    }
    const bool shadowsTree = treeShadow && !blurred && !extent.empty();
    if (shadowsTree) {
        // The shadow is the tree's pixels moved by the offset and spread by three standard
        // deviations of its blur (and a pixel for the offset's rounding).
        const double spread = 3 * std::min(layer.shadowRadius(), kMaxLayerBlur) * scale_ + 1;
        const CGAffineTransform& t = context.toDevice;
        const CGSize o = layer.shadowOffset();
        // Uses only the linear part of the parent's transform, as an offset is a distance and not
        // a position. At scale 2 an offset of (0, 3) becomes 6 pixels down.
        const double dx = t.a * o.width + t.c * o.height, dy = t.b * o.width + t.d * o.height;
        const Box drawn{double(extent.x), double(extent.y), double(extent.x + extent.width), double(extent.y + extent.height)};
        const Box shadow{drawn.x0 + dx - spread, drawn.y0 + dy - spread, drawn.x1 + dx + spread, drawn.y1 + dy + spread};
        extent = pixels(drawn.unite(shadow).intersect(context.clip), surfaceBounds);
    }
    const Visit found{tree.value, extent, animated};
    if (record) {
        marks_[index].extent = extent;
        marks_[index].treeKey = tree.value;
        // A change anywhere in the subtree alters pixels as far as the blur or shadow spreads, so
        // this mark answers for the whole tree's key and extent.
        if (blurred || shadowsTree) {
            marks_[index].key = tree.value;
            marks_[index].box = extent;
        }
        marks_[index].tree = marks_.size() - index;
        // Comes last, once the subtree's marks and placements are all in the lists and the stored
        // ranges are complete.
        remember(model, context, found, firstMark, firstPlacement);
    }
    return found;
}

}  // namespace platform
