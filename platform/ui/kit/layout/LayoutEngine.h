#pragma once
// The engine behind constraints: one incremental simplex tableau for the whole process (main
// thread), with four variables per view or guide that takes part (left, top, width and height,
// in the coordinates of the root of its tree, transforms aside).
//
// What the constraints do not say comes from the view tree, kept in step at each layout pass
// after something changed: a root keeps its bounds size at the origin; a view that translates
// its autoresizing mask keeps its frame in its superview; a view that does not gets its
// intrinsic size, held by its hugging and compression-resistance priorities; the safe-area and
// margins guides follow their view's insets. These are preferred just below required, so that a
// required constraint wins over a frame and the layout always completes.
//
// UIView's own layout pass asks the engine to place the subviews that constraints place, before
// layoutSubviews runs.

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/ui/kit/layout/NSLayoutConstraint.h"
#include "platform/ui/kit/layout/SimplexSolver.h"
#include "platform/util/Geometry.h"

namespace platform {
class UIView;
class UILayoutGuide;
}  // namespace platform

namespace platform::layout {

class LayoutEngine {
public:
    static LayoutEngine& shared();
    // The shared engine when one exists, so that frame-only programs never make one.
    static LayoutEngine* existing();

    void add(NSLayoutConstraint& constraint);
    void remove(const NSLayoutConstraint& constraint);
    // The view tree changed in a way the engine reads (frames, hierarchy, intrinsic sizes,
    // insets): re-read it at the next pass. Changes the engine makes itself are not reported.
    void noteChange(const void* item);
    // The view's intrinsic size or its hugging or compression resistance changed; true when the
    // engine places the view by it.
    bool noteIntrinsicChange(const void* item);
    // An item is going away.
    void forget(const void* item);

    // Sets the frames of `view`'s subviews that constraints place.
    void layoutSubviews(UIView& view);
    // A custom guide's frame in its owning view's coordinates.
    CGRect layoutFrame(const UILayoutGuide& guide);

    size_t constraintCount() const { return solver_.constraintCount(); }

private:
    struct Item;
    Item& ensure(const NSLayoutItem& item);
    Item* find(const void* key);
    Expression attributeExpression(const NSLayoutItem& item, NSLayoutAttribute attribute);
    void sync();
    void syncItem(Item& item);
    void syncView(Item& item, UIView& view);
    void syncGuide(Item& item, UILayoutGuide& guide);
    void setStructure(Item& item, int structure, uint64_t parent, const Expression (&expressions)[4],
                      const double (&values)[4]);
    void clearStructure(Item& item);
    void syncIntrinsic(Item& item, UIView& view);
    CGRect rectOf(Item& item);

    SimplexSolver solver_;
    std::unordered_map<const void*, std::unique_ptr<Item>> items_;
    std::vector<const void*> order_;
    std::unordered_map<const NSLayoutConstraint*, SimplexSolver::ConstraintId> constraints_;
    uint64_t nextVariable_ = 1;
    uint64_t generation_ = 1;  // moves on with every change of the solution
    bool dirty_ = false;
    bool applying_ = false;
};

}  // namespace platform::layout
