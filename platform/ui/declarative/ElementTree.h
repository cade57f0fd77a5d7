#pragma once
// The resolved form of a view description: components replaced by their bodies, groups
// flattened into their parent, inherited attributes (font, colour, disabled) resolved, and
// after layout a frame for every element (relative to its parent element).
//
// Layout (the stack layout engine), with a proposal of optional width and height:
//  - Text wraps at the proposed width (lineLimit: at most that many lines; none: unlimited);
//    images keep their size unless resizable (then they take the proposal, or fit / fill it
//    keeping their aspect ratio); shapes, colours, geometry readers, navigation views and
//    representables take what is proposed (10 x 10 when nothing is).
//  - Stacks give each child in turn, least flexible first, an equal share of the space left
//    after spacing (default 8); spacers are the most flexible and take what remains (at least
//    their minimum length, default 8). The cross size is the largest child's; children are
//    aligned by the stack's alignment. Z-stacks give every child the whole proposal.
//  - frame(width:height:) fixes the given sides and aligns the content inside; flexible frames
//    clamp the proposal to [min, max], lay the content out in it and take at least min and at
//    most max (expanding to the proposal, up to max, when a max is given); padding takes its
//    insets off the proposal and adds them back; background and overlay take the content's size.
//  - A navigation view puts its bar (44 points) above its content unless the bar is hidden; the
//    bar's title and toolbar items are read from the content once it is placed, so that those
//    set inside a geometry reader count.
//  - A list is as wide as proposed; each row is at least 44 points high with 20 points of
//    horizontal padding. A grid of N columns shares the width equally (spacing 8).
// The engine memoizes sizes per element and proposal within one layout pass.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/declarative/View.h"

namespace platform::declarative {

struct Proposal {
    std::optional<double> width, height;
    bool operator<(const Proposal& o) const {
        return std::make_pair(width.value_or(-1), height.value_or(-1)) < std::make_pair(o.width.value_or(-1), o.height.value_or(-1));
    }
};

struct Environment {
    Font font;
    std::optional<Color> foregroundColor;
    bool disabled = false;
    std::optional<long> lineLimit;
    std::optional<NSTextAlignment> textAlignment;
};

enum class StackAxis { None, Vertical, Horizontal };

struct Element {
    std::shared_ptr<const Node> node;
    std::string path;
    Environment env;
    StackAxis parentAxis = StackAxis::None;
    std::vector<std::shared_ptr<Element>> children;
    CGRect frame{};
    std::map<Proposal, CGSize> sizeCache;
};

// What expansion needs from its host.
class ExpansionContext {
public:
    virtual ~ExpansionContext() = default;
    // The component instance for a place in the tree (made on first use), configured.
    virtual std::shared_ptr<Component> component(const std::string& path, const Node& node) = 0;
    // The current loading phase of an asynchronous image at a place (starting its load).
    virtual AsyncImagePhase asyncImagePhase(const std::string& path, const std::string& url) = 0;
    // Window bounds and safe-area insets, for views that ignore the safe area.
    virtual CGRect windowBounds() const = 0;
    virtual UIEdgeInsets windowSafeArea() const = 0;
};

class ElementTree {
public:
    explicit ElementTree(ExpansionContext& context) : context_(context) {}

    std::shared_ptr<Element> expand(const View& view, const std::string& path, const Environment& env,
                                    StackAxis parentAxis = StackAxis::None);
    CGSize sizeThatFits(Element& element, Proposal proposal);
    // Places the element at `rect` (in its parent's coordinates); `origin` is the parent's
    // origin in window coordinates.
    void place(Element& element, CGRect rect, CGPoint origin);

private:
    void expandChildren(const std::vector<View>& views, const std::string& path, const Environment& env,
                        StackAxis axis, std::vector<std::shared_ptr<Element>>& out);
    CGSize computeSize(Element& element, Proposal proposal);
    std::vector<CGSize> stackSizes(Element& element, Proposal proposal, bool vertical);
    ExpansionContext& context_;
};

}  // namespace platform::declarative
