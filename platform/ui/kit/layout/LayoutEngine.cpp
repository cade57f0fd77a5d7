/*
 * Keeps a linear solver in step with the constraints and the view tree, then writes its solution
 * back as frames. Adding or removing a constraint changes the solver at once, while a change in
 * the tree just sets dirty_; the next layoutSubviews or layoutFrame that needs the solution runs
 * sync, which turns the known items' frames, insets and intrinsic sizes into solver rows. rectOf
 * then reads rectangles in root coordinates, and its callers subtract the origin of the superview
 * or owner. generation_ tells rectOf when a cached rectangle is out of date.
 */
#include "platform/ui/kit/layout/LayoutEngine.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/layout/UILayoutGuide.h"

namespace platform::layout {

namespace {

const Logger& logger() {
    static const Logger log("platform.ui", "LayoutConstraints");
    return log;
}

// Structural constraints sit just below required: they give way to what the constraints
// require, and above every preferred priority.
constexpr double kStructuralPriority = kRequiredPriority - 1e-3;

// Which four structural rows an item holds: none, bounds at the origin, a frame relative to the
// superview, or insets relative to a guide's owner.
enum Structure { kNone = 0, kRoot = 1, kFrame = 2, kInsets = 3 };

LayoutEngine* sharedEngine = nullptr;

// Removes the noise of floating-point pivots (1e-12 and the like) from frames.
double tidy(double v) { return std::round(v * 1e6) / 1e6 + 0.0; }

Relation relationOf(NSLayoutRelation r) {
    switch (r) {
        case NSLayoutRelation::LessThanOrEqual: return Relation::LessOrEqual;
        case NSLayoutRelation::GreaterThanOrEqual: return Relation::GreaterOrEqual;
        case NSLayoutRelation::Equal: break;
    }
    return Relation::Equal;
}

// The object's address is the key, so noteChange and forget can find an item from a bare pointer.
const void* keyOf(const NSLayoutItem& item) {
    if (auto v = item.view()) return v.get();
    if (auto g = item.guide()) return g.get();
    return nullptr;
}

}  // namespace

// Solver state of one view or guide. An id of 0 in edits means no row. Items sit behind
// unique_ptr, so references to them stay valid while ensure grows items_.
struct LayoutEngine::Item {
    NSLayoutItem ref;
    Variable left, top, width, height;
    int structure = kNone;
    uint64_t structureParent = 0;
    SimplexSolver::ConstraintId edits[4] = {};
    bool intrinsicKnown = false;
    bool intrinsicStale = true;
    CGSize intrinsic{};
    float priorities[4] = {};
    std::vector<SimplexSolver::ConstraintId> intrinsicIds;
    bool ownsGuides = false;
    uint64_t rectGeneration = 0;
    CGRect rect{};
};

// Made at first use and never deleted, so objects destroyed at process exit can still call it.
LayoutEngine& LayoutEngine::shared() {
    if (!sharedEngine) sharedEngine = new LayoutEngine();
    return *sharedEngine;
}

LayoutEngine* LayoutEngine::existing() { return sharedEngine; }

LayoutEngine::Item* LayoutEngine::find(const void* key) {
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.get();
}

// Variable ids are not reused: an object at the address of a forgotten one gets four new ids, so
// rows left from the old one cannot move it.
LayoutEngine::Item& LayoutEngine::ensure(const NSLayoutItem& ref) {
    const void* key = keyOf(ref);
    auto& slot = items_[key];
    if (!slot) {
        slot = std::make_unique<Item>();
        slot->ref = ref;
        slot->left = {nextVariable_++};
        slot->top = {nextVariable_++};
        slot->width = {nextVariable_++};
        slot->height = {nextVariable_++};
        order_.push_back(key);
        dirty_ = true;
    }
    return *slot;
}

// Leading and trailing are treated as left and right. Centers add half the extent: left 20 and
// width 100 give 70.
Expression LayoutEngine::attributeExpression(const NSLayoutItem& ref, NSLayoutAttribute attribute) {
    const Item& item = ensure(ref);
    Expression e;
    switch (attribute) {
        case NSLayoutAttribute::Left:
        case NSLayoutAttribute::Leading: e.add(item.left, 1); break;
        case NSLayoutAttribute::Right:
        case NSLayoutAttribute::Trailing: e.add(item.left, 1).add(item.width, 1); break;
        case NSLayoutAttribute::Top: e.add(item.top, 1); break;
        case NSLayoutAttribute::Bottom: e.add(item.top, 1).add(item.height, 1); break;
        case NSLayoutAttribute::Width: e.add(item.width, 1); break;
        case NSLayoutAttribute::Height: e.add(item.height, 1); break;
        case NSLayoutAttribute::CenterX: e.add(item.left, 1).add(item.width, 0.5); break;
        case NSLayoutAttribute::CenterY: e.add(item.top, 1).add(item.height, 0.5); break;
        case NSLayoutAttribute::NotAnAttribute: break;
    }
    return e;
}

// Removing first makes a repeated add replace the old row, with the constraint's present constant
// and priority.
void LayoutEngine::add(NSLayoutConstraint& c) {
    remove(c);
    if (!c.firstItem() || c.firstAttribute() == NSLayoutAttribute::NotAnAttribute) return;
    Expression e = attributeExpression(c.firstItem(), c.firstAttribute());
    if (c.secondItem() && c.secondAttribute() != NSLayoutAttribute::NotAnAttribute)
        e.add(attributeExpression(c.secondItem(), c.secondAttribute()), -c.multiplier());
    // The solver compares the expression with zero, so all terms go to one side: width = 0.5 x
    // other + 10 becomes width - 0.5 x other - 10 = 0.
    e.constant -= c.constant();
    const auto id = solver_.addConstraint(e, relationOf(c.relation()), c.priority());
    if (!id) logger().error("Unable to satisfy every required constraint; breaking " + c.description());
    // An id of 0, from a constraint that could not be added, is stored too; remove then drops the
    // entry without calling the solver.
    constraints_[&c] = id;
    dirty_ = true;
    ++generation_;
}

void LayoutEngine::remove(const NSLayoutConstraint& c) {
    auto it = constraints_.find(&c);
    if (it == constraints_.end()) return;
    if (it->second) solver_.removeConstraint(it->second);
    constraints_.erase(it);
    dirty_ = true;
    ++generation_;
}

void LayoutEngine::noteChange(const void* item) {
    if (!applying_ && !dirty_ && items_.count(item)) dirty_ = true;
}

// The result is false until a sync has read the intrinsic size, and again once the view goes back
// to being placed by its frame.
bool LayoutEngine::noteIntrinsicChange(const void* key) {
    Item* item = find(key);
    if (!item) return false;
    item->intrinsicStale = true;
    dirty_ = true;
    return item->intrinsicKnown;
}

// The item's own rows must leave the solver before the item that lists their ids is erased. The
// key in order_ is set to null, not erased, so that the indexes of a running sync stay right.
void LayoutEngine::forget(const void* key) {
    auto it = items_.find(key);
    if (it == items_.end()) return;
    clearStructure(*it->second);
    for (auto id : it->second->intrinsicIds) solver_.removeConstraint(id);
    items_.erase(it);
    dirty_ = true;  // views placed against it fall back to their own structure
    ++generation_;
    for (auto& k : order_)
        if (k == key) k = nullptr;
}

void LayoutEngine::clearStructure(Item& item) {
    for (auto& id : item.edits) {
        if (id) solver_.removeConstraint(id);
        id = 0;
    }
    item.structure = kNone;
    item.structureParent = 0;
}

// With the same structure and parent the expressions are unchanged, so new values are enough. The
// parent is known by the id of its left variable, which differs even when a new parent reuses an
// old address; 0 stands for no parent, as ids start at 1.
void LayoutEngine::setStructure(Item& item, int structure, uint64_t parent, const Expression (&expressions)[4],
                                const double (&values)[4]) {
    if (item.structure == structure && item.structureParent == parent) {
        for (int i = 0; i < 4; ++i) solver_.suggest(item.edits[i], values[i]);
        return;
    }
    clearStructure(item);
    for (int i = 0; i < 4; ++i) item.edits[i] = solver_.addEdit(expressions[i], kStructuralPriority, values[i]);
    item.structure = structure;
    item.structureParent = parent;
}

void LayoutEngine::sync() {
    // Cleared before the loop, so that a change reported while it runs leads to another sync.
    dirty_ = false;
    ++generation_;
    size_t live = 0;
    // Syncing an item can append its superview or owner to order_. The index loop copes with that
    // growth and reaches the new entries in this same pass, and so on up to the root.
    for (size_t i = 0; i < order_.size(); ++i) {
        if (!order_[i]) continue;
        ++live;
        if (Item* item = find(order_[i])) syncItem(*item);
    }
    // Compacts once more than half the entries are null: 4 live of 10 does it, 5 of 10 does not.
    if (live * 2 < order_.size()) order_.erase(std::remove(order_.begin(), order_.end(), nullptr), order_.end());
}

void LayoutEngine::syncItem(Item& item) {
    if (auto view = item.ref.view()) syncView(item, *view);
    else if (auto guide = item.ref.guide()) syncGuide(item, *guide);
}

void LayoutEngine::syncView(Item& item, UIView& view) {
    auto superview = view.superview();
    if (!superview) {
        // A root takes only its size from bounds; its own position does not enter the solution.
        const CGRect b = view.bounds();
        const Expression e[4] = {Expression().add(item.left, 1), Expression().add(item.top, 1),
                                 Expression().add(item.width, 1), Expression().add(item.height, 1)};
        setStructure(item, kRoot, 0, e, {0, 0, b.size.width, b.size.height});
    } else if (view.translatesAutoresizingMaskIntoConstraints()) {
        const Item& parent = ensure(NSLayoutItem(superview));
        // The frame is held as a distance from the superview: with the superview's left at 20, a
        // frame x of 10 puts left at 30.
        const CGRect f = view.frame();
        const Expression e[4] = {Expression().add(item.left, 1).add(parent.left, -1),
                                 Expression().add(item.top, 1).add(parent.top, -1),
                                 Expression().add(item.width, 1), Expression().add(item.height, 1)};
        setStructure(item, kFrame, parent.left.id, e, {f.origin.x, f.origin.y, f.size.width, f.size.height});
    } else {
        // The superview must be known even though no row ties the view to it, because
        // layoutSubviews needs its origin.
        ensure(NSLayoutItem(superview));
        clearStructure(item);
    }
    if (superview && !view.translatesAutoresizingMaskIntoConstraints()) {
        syncIntrinsic(item, view);
    } else if (item.intrinsicKnown) {
        // The view is a root or placed by its frame now, so its intrinsic rows would compete with
        // that size.
        for (auto id : item.intrinsicIds) solver_.removeConstraint(id);
        item.intrinsicIds.clear();
        item.intrinsicKnown = false;
    }
}

void LayoutEngine::syncGuide(Item& item, UILayoutGuide& guide) {
    auto owner = guide.owningView();
    // A custom guide gets no rows here; its constraints alone place it.
    if (!owner || guide.kind() == UILayoutGuide::Kind::Custom) {
        if (owner) ensure(NSLayoutItem(owner));
        clearStructure(item);
        return;
    }
    Item& o = ensure(NSLayoutItem(owner));
    // Lets layoutSubviews see that moving this owner may change the insets behind its guides.
    o.ownsGuides = true;
    const UIEdgeInsets in =
        guide.kind() == UILayoutGuide::Kind::SafeArea ? owner->safeAreaInsets() : owner->layoutMargins();
    const Expression e[4] = {Expression().add(item.left, 1).add(o.left, -1),
                             Expression().add(item.top, 1).add(o.top, -1),
                             Expression().add(item.width, 1).add(o.width, -1),
                             Expression().add(item.height, 1).add(o.height, -1)};
    // Sizes are relative to the owner: insets of 16 left and right in a width of 390 give left 16
    // and width 358.
    setStructure(item, kInsets, o.left.id, e, {in.left, in.top, -(in.left + in.right), -(in.top + in.bottom)});
}

void LayoutEngine::syncIntrinsic(Item& item, UIView& view) {
    if (item.intrinsicKnown && !item.intrinsicStale) return;
    // Cleared before the view is asked, so that a change reported during the call marks the size
    // stale again.
    item.intrinsicStale = false;
    const CGSize size = view.intrinsicContentSize();
    const float priorities[4] = {view.contentHuggingPriority(UILayoutConstraintAxis::Horizontal),
                                 view.contentCompressionResistancePriority(UILayoutConstraintAxis::Horizontal),
                                 view.contentHuggingPriority(UILayoutConstraintAxis::Vertical),
                                 view.contentCompressionResistancePriority(UILayoutConstraintAxis::Vertical)};
    // The same size and priorities mean the present rows still hold, which spares the solver.
    if (item.intrinsicKnown && item.intrinsic == size && std::equal(priorities, priorities + 4, item.priorities)) return;
    for (auto id : item.intrinsicIds) solver_.removeConstraint(id);
    item.intrinsicIds.clear();
    item.intrinsicKnown = true;
    item.intrinsic = size;
    std::copy(priorities, priorities + 4, item.priorities);
    // Each axis gets two opposite rows: an extent of 80 with hugging 250 and compression 750 gives
    // width <= 80 at 250 and width >= 80 at 750. The stronger side decides which way the view
    // gives. A priority of 0 or less adds no row.
    auto hold = [&](Variable v, double extent, float hugging, float compression, const char* axis) {
        if (extent < 0) return;  // no intrinsic metric
        const Expression e = Expression().add(v, 1).add(Expression{{}, -extent}, 1);
        const std::pair<Relation, float> sides[2] = {{Relation::LessOrEqual, hugging},
                                                     {Relation::GreaterOrEqual, compression}};
        for (auto [relation, priority] : sides) {
            if (priority <= 0) continue;
            if (const auto id = solver_.addConstraint(e, relation, priority)) item.intrinsicIds.push_back(id);
            else
                logger().error(std::string("Unable to satisfy every required constraint; breaking the intrinsic ") +
                               axis + " of " + view.className());
        }
    };
    hold(item.width, size.width, priorities[0], priorities[1], "width");
    hold(item.height, size.height, priorities[2], priorities[3], "height");
}

CGRect LayoutEngine::rectOf(Item& item) {
    // rectGeneration starts at 0 and generation_ at 1, so the first call reads the solver.
    if (item.rectGeneration != generation_) {
        item.rect = CGRectMake(tidy(solver_.value(item.left)), tidy(solver_.value(item.top)),
                               tidy(solver_.value(item.width)), tidy(solver_.value(item.height)));
        item.rectGeneration = generation_;
    }
    return item.rect;
}

void LayoutEngine::layoutSubviews(UIView& view) {
    // These early returns come before sync, so views without constrained subviews cost no solver
    // work.
    if (constraints_.empty()) return;
    bool placesAny = false;
    for (const auto& s : view.subviews())
        if (!s->translatesAutoresizingMaskIntoConstraints() && find(s.get())) {
            placesAny = true;
            break;
        }
    if (!placesAny) return;
    if (dirty_) sync();
    Item* parent = find(&view);
    if (!parent) return;
    const CGRect origin = rectOf(*parent);
    bool guidesMoved = false;
    // While this is set noteChange ignores reports, so the setFrame calls below do not make the
    // solution just applied look out of date.
    applying_ = true;
    // A copy, so that a change of the hierarchy during setFrame cannot invalidate the loop.
    const auto subviews = view.subviews();
    for (const auto& s : subviews) {
        if (s->translatesAutoresizingMaskIntoConstraints()) continue;
        Item* item = find(s.get());
        if (!item) continue;
        CGRect r = rectOf(*item);
        // From root to superview coordinates: 116 in a superview at 100 becomes 16.
        r.origin.x = tidy(r.origin.x - origin.origin.x);
        r.origin.y = tidy(r.origin.y - origin.origin.y);
        if (!(r == s->frame())) {
            s->setFrame(r);
            guidesMoved = guidesMoved || item->ownsGuides;
        }
    }
    applying_ = false;
    // The moved owner's insets may differ now, and its report was ignored above, so the next pass
    // must read them again.
    if (guidesMoved) dirty_ = true;
}

CGRect LayoutEngine::layoutFrame(const UILayoutGuide& guide) {
    if (dirty_) sync();
    Item* item = find(&guide);
    auto owner = guide.owningView();
    Item* o = owner ? find(owner.get()) : nullptr;
    // Gives a zero rectangle for a guide without an owner, or one that no constraint has brought
    // into the engine.
    if (!item || !o) return CGRectZero;
    CGRect r = rectOf(*item);
    const CGRect origin = rectOf(*o);
    r.origin.x = tidy(r.origin.x - origin.origin.x);
    r.origin.y = tidy(r.origin.y - origin.origin.y);
    return r;
}

}  // namespace platform::layout
