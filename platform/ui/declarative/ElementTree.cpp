/*
 * Turns a tree of views into a tree of elements with sizes and frames. expand walks the views,
 * resolves inherited settings into each element's environment and gives it a path, which the
 * context receives when asked for components and image phases. place then goes from parent to
 * child, asking sizeThatFits for sizes and setting frames. Geometry readers and navigation bars
 * get their real children only during place, so expansion and placement interleave there. Sizes
 * are cached per element and proposal, so an element's node and environment must not change once
 * it has been measured.
 */
#include "platform/ui/declarative/ElementTree.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/ui/kit/TextMetrics.h"

namespace platform::declarative {

namespace {
// A missing and an infinite proposal both leave no definite length to fill, so both give the
// fallback, as does NaN.
double finiteOr(std::optional<double> v, double fallback) { return v && std::isfinite(*v) ? *v : fallback; }

double alignOffset(double container, double content, HorizontalAlignment a) {
    switch (a) {
        case HorizontalAlignment::Leading: return 0;
        case HorizontalAlignment::Trailing: return container - content;
        case HorizontalAlignment::Center: break;
    }
    // Content larger than its container gets a negative offset and sticks out evenly: 100 and 140
    // give -20.
    return (container - content) / 2;
}

double alignOffset(double container, double content, VerticalAlignment a) {
    switch (a) {
        case VerticalAlignment::Top: return 0;
        case VerticalAlignment::Bottom: return container - content;
        case VerticalAlignment::Center: break;
    }
    return (container - content) / 2;
}

CGRect aligned(CGSize container, CGSize content, Alignment a) {
    return CGRectMake(alignOffset(container.width, content.width, a.horizontal),
                      alignOffset(container.height, content.height, a.vertical), content.width, content.height);
}

// The first descendant (depth first, the element itself included) whose attributes satisfy f.
template <typename F>
const Element* findAttributes(const Element& e, F f) {
    // Tested before the children, so an attribute on an outer view wins over one deeper inside.
    // The result points into the tree and lasts only as long as that element.
    if (f(e.node->attrs)) return &e;
    for (auto& c : e.children)
        if (auto* found = findAttributes(*c, f)) return found;
    return nullptr;
}

// The bar of a navigation view: its content's title (or principal toolbar item) in the middle,
// leading and trailing toolbar items at the sides.
View navigationBar(const Element& content) {
    // Title and toolbar may come from different elements, but only the first element with toolbar
    // items contributes any; those of later ones are not merged in.
    const Element* titled = findAttributes(content, [](const Attributes& a) { return a.navigationTitle.has_value(); });
    const Element* tooled = findAttributes(content, [](const Attributes& a) { return !a.toolbar.empty(); });
    std::vector<View> leading, trailing;
    std::optional<View> principal;
    if (tooled)
        for (auto& item : tooled->node->attrs.toolbar) {
            View v = item.content ? item.content() : EmptyView();
            // With several principal items the last one wins. A placement other than principal or
            // leading ends up on the trailing side.
            if (item.placement == ToolbarPlacement::Principal) principal = v;
            else if (item.placement == ToolbarPlacement::Leading) leading.push_back(v);
            else trailing.push_back(v);
        }
    std::vector<View> row = leading;
    row.push_back(Spacer(0));
    row.insert(row.end(), trailing.begin(), trailing.end());
    View centre = principal ? *principal
                            : (titled ? Text(*titled->node->attrs.navigationTitle).font(Font::headline()) : EmptyView());
    // The centre is stacked over the row, not put inside it, so it is placed by the bar's full
    // width however wide the side items are. Equal minimum and maximum heights fix the height, and
    // the infinite maximum width takes all the width offered.
    return ZStack({HStack(row).padding(kDefaultPadding, EdgeHorizontal), centre})
        .frame(FrameSpec{.maxWidth = kInfinity, .minHeight = kNavigationBarHeight, .maxHeight = kNavigationBarHeight})
        .accessibilityIdentifier("navigation-bar");
}

// The upper limit is applied last, so it wins when lo > hi: clampTo(30, 50, 40) is 40.
double clampTo(double v, std::optional<double> lo, std::optional<double> hi) {
    if (lo) v = std::max(v, *lo);
    if (hi) v = std::min(v, *hi);
    return v;
}
}  // namespace

void ElementTree::expandChildren(const std::vector<View>& views, const std::string& path, const Environment& env,
                                 StackAxis axis, std::vector<std::shared_ptr<Element>>& out) {
    for (size_t i = 0; i < views.size(); ++i) {
        const Node& n = views[i].node();
        // An explicit id replaces the index, so such a view keeps its path when siblings are
        // inserted before it, and the # keeps an id of 2 apart from index 2. Siblings with the
        // same id get the same path.
        const std::string childPath = path + "/" + (n.attrs.id.empty() ? std::to_string(i) : "#" + n.attrs.id);
        // A plain group dissolves: its children join the parent's list, so a stack measures and
        // spaces them one by one. A group with sheets, alerts, appearance handlers or tasks stays
        // an element, so the node carrying them remains in the tree.
        if (n.kind == NodeKind::Group && n.attrs.sheets.empty() && n.attrs.alerts.empty() && n.attrs.onAppear.empty() &&
            n.attrs.tasks.empty()) {
            Environment childEnv = env;
            if (n.attrs.font) childEnv.font = *n.attrs.font;
            if (n.attrs.foregroundColor) childEnv.foregroundColor = n.attrs.foregroundColor;
            // The axis passes through the dissolved group, so a spacer in it still stretches along
            // the enclosing stack.
            expandChildren(n.children, childPath, childEnv, axis, out);
            continue;
        }
        out.push_back(expand(views[i], childPath, env, axis));
    }
}

std::shared_ptr<Element> ElementTree::expand(const View& view, const std::string& path, const Environment& parentEnv,
                                             StackAxis parentAxis) {
    auto e = std::make_shared<Element>();
    e->node = view.nodePtr();
    e->path = path;
    e->parentAxis = parentAxis;
    const Node& n = *e->node;
    // A copy, so the settings changed below reach descendants but not siblings. Disabled is only
    // ever switched on here: a view inside a disabled one cannot enable itself.
    Environment env = parentEnv;
    if (n.attrs.font) env.font = *n.attrs.font;
    if (n.attrs.foregroundColor) env.foregroundColor = n.attrs.foregroundColor;
    if (n.attrs.disabled) env.disabled = true;
    if (n.attrs.lineLimit) env.lineLimit = *n.attrs.lineLimit;
    if (n.attrs.textAlignment) env.textAlignment = n.attrs.textAlignment;
    e->env = env;

    switch (n.kind) {
        case NodeKind::Component: {
            auto component = context_.component(path, n);
            // The stack's axis is handed on, so a component whose body is a spacer stretches along
            // the stack too. Without a component from the context the element stays childless and
            // measures zero.
            if (component) e->children.push_back(expand(component->body(), path + "/body", env, parentAxis));
            break;
        }
        case NodeKind::AsyncImage: {
            const AsyncImagePhase phase = context_.asyncImagePhase(path, n.url);
            View content = n.asyncContent ? n.asyncContent(phase) : (phase.image ? Image(phase.image) : EmptyView());
            e->children.push_back(expand(content, path + "/phase" + std::to_string(static_cast<int>(phase.kind)), env));
            break;
        }
        case NodeKind::VStack:
            expandChildren(n.children, path, env, StackAxis::Vertical, e->children);
            break;
        case NodeKind::HStack:
            expandChildren(n.children, path, env, StackAxis::Horizontal, e->children);
            break;
        case NodeKind::Navigation: {
            // computeSize and place rely on this order: child 0 is the content and child 1, if
            // present, the bar.
            auto content = expand(n.children.empty() ? EmptyView() : n.children[0], path + "/content", env);
            const Element* hiddenBy = findAttributes(*content, [](const Attributes& a) { return a.navigationBarHidden.has_value(); });
            // Set on the navigation view itself, or inside its content.
            const bool barHidden = n.attrs.navigationBarHidden ? *n.attrs.navigationBarHidden
                                                               : hiddenBy && *hiddenBy->node->attrs.navigationBarHidden;
            e->children.push_back(content);
            // The bar's items are made once the content is placed (see place()).
            if (!barHidden) e->children.push_back(expand(EmptyView(), path + "/bar", env));
            break;
        }
        case NodeKind::GeometryReader:
            break;  // expanded at placement, once its size is known
        default:
            expandChildren(n.children, path, env, StackAxis::None, e->children);
            break;
    }
    return e;
}

// Memoises computeSize, since stacks measure a child several times and nesting would multiply
// that. place can replace a geometry reader's children and a navigation view's bar without
// clearing the cache, because computeSize reads neither.
CGSize ElementTree::sizeThatFits(Element& e, Proposal p) {
    auto it = e.sizeCache.find(p);
    if (it != e.sizeCache.end()) return it->second;
    const CGSize s = computeSize(e, p);
    e.sizeCache[p] = s;
    return s;
}

// Shares out the stack's length among its children and returns their sizes in child order.
// computeSize adds them up and place positions by them, so both must come here to agree.
std::vector<CGSize> ElementTree::stackSizes(Element& e, Proposal p, bool vertical) {
    const Node& n = *e.node;
    const size_t count = e.children.size();
    std::vector<CGSize> sizes(count);
    // Must precede the spacing line, where count - 1 would wrap around for an empty stack.
    if (count == 0) return sizes;
    const double spacing = n.spacing.value_or(kDefaultSpacing) * double(count - 1);
    const std::optional<double> along = vertical ? p.height : p.width;
    const std::optional<double> cross = vertical ? p.width : p.height;
    auto propose = [&](double a) { return vertical ? Proposal{cross, a} : Proposal{a, cross}; };
    auto length = [&](CGSize s) { return vertical ? s.height : s.width; };

    if (!along || !std::isfinite(*along)) {
        for (size_t i = 0; i < count; ++i)
            sizes[i] = sizeThatFits(*e.children[i], vertical ? Proposal{cross, along} : Proposal{along, cross});
        return sizes;
    }
    // Least flexible first; spacers last.
    std::vector<std::pair<double, size_t>> order;
    std::vector<double> ideal(count);  // the length offered all it wants
    for (size_t i = 0; i < count; ++i) {
        auto& c = *e.children[i];
        ideal[i] = length(sizeThatFits(c, propose(kInfinity)));
        // Flexibility is the difference between the answers to an endless and a zero offer. A
        // spacer gets infinity by hand: it answers both with its minimum length and would
        // otherwise look rigid.
        const double flex = c.node->kind == NodeKind::Spacer ? kInfinity : ideal[i] - length(sizeThatFits(c, propose(0)));
        order.emplace_back(flex, i);
    }
    std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
    double remaining = std::max(0.0, *along - spacing);
    for (size_t k = 0; k < count; ++k) {
        const size_t i = order[k].second;
        // Each child is offered an even part of what is left, so room that rigid ones leave goes
        // to flexible ones. Take 220 points, spacing 10, fixed children of 30 and 50 and a spacer
        // of minimum 0: of the 200 remaining, the first is offered 66.7, the second 85, and the
        // spacer gets 120.
        const double share = std::max(0.0, remaining / double(count - k));
        sizes[i] = sizeThatFits(*e.children[i], propose(share));
        // A child cut short by an even share (a long text) may take the room that the ones
        // after it leave: each keeps its ideal length, up to an even share.
        if (length(sizes[i]) < ideal[i]) {
            double reserved = 0;
            // With 120 remaining, a share of 60, an ideal length of 150 and one later child that
            // wants 20, reserved is 20 and room is min(150, 100) = 100, so the child is measured
            // again with 100.
            for (size_t m = k + 1; m < count; ++m) reserved += std::min(ideal[order[m].second], share);
            const double room = std::min(ideal[i], remaining - reserved);
            if (room > share) sizes[i] = sizeThatFits(*e.children[i], propose(room));
        }
        remaining -= length(sizes[i]);
    }
    return sizes;
}

CGSize ElementTree::computeSize(Element& e, Proposal p) {
    const Node& n = *e.node;
    auto child0 = [&](Proposal q) { return e.children.empty() ? CGSize{0, 0} : sizeThatFits(*e.children[0], q); };
    switch (n.kind) {
        case NodeKind::Empty:
            return {0, 0};
        case NodeKind::Text: {
            const UIFont font = e.env.font.uiFont();
            if (n.text.empty()) return {0, 0};
            // A zero or missing width asks for the text's ideal (unwrapped) size.
            const double maxWidth = std::max(0.0, finiteOr(p.width, 0));
            // Only the lines that fit in the offered height: a long text never pushes what
            // follows it out of its container.
            size_t lines = static_cast<size_t>(std::max(0L, e.env.lineLimit.value_or(0)));
            if (p.height && std::isfinite(*p.height) && font.lineHeight() > 0) {
                // At least one line is kept, however low the offer. A height of 50 with a line
                // height of 20 gives 2 lines; a line limit of 1 still wins, while 0 stands for no
                // limit.
                const size_t fit = std::max<size_t>(1, static_cast<size_t>(*p.height / font.lineHeight()));
                lines = lines == 0 ? fit : std::min(lines, fit);
            }
            CGSize s = TextMetrics::sizeOfText(n.text, font, maxWidth, lines);
            return {std::ceil(s.width), std::ceil(s.height)};
        }
        case NodeKind::Image: {
            CGSize natural{0, 0};
            if (n.image) {
                natural = n.image->size();
                if (n.image->isSymbolImage()) {
                    // A symbol is a square as high as a line of the current font, so it grows with
                    // the text around it; its own size is not used.
                    const double side = e.env.font.uiFont().lineHeight();
                    natural = {side, side};
                }
            }
            if (!n.resizable) return natural;
            double w = finiteOr(p.width, natural.width), h = finiteOr(p.height, natural.height);
            if (n.contentMode && natural.width > 0 && natural.height > 0) {
                const double ratio = n.aspectRatio.value_or(natural.width / natural.height);
                const bool fit = *n.contentMode == ContentMode::Fit;
                // A length that was not proposed follows from the other. With both given and a
                // ratio of 2 in 100 x 100, w / h = 1 is not above 2, so fit lowers h to 50 and
                // fill widens w to 200.
                if (!p.width || !std::isfinite(*p.width)) w = h * ratio;
                else if (!p.height || !std::isfinite(*p.height)) h = w / ratio;
                else if ((w / h > ratio) == fit) w = h * ratio;
                else h = w / ratio;
            }
            return {w, h};
        }
        case NodeKind::AsyncImage:
        case NodeKind::Component:
        case NodeKind::Button:
            return child0(p);
        case NodeKind::Spacer: {
            const double minLength = n.minLength.value_or(kSpacerMinLength);
            // A spacer has no size across the stack, so it cannot widen it. Under an open proposal
            // it shrinks to its minimum length.
            if (e.parentAxis == StackAxis::Vertical) return {0, std::max(minLength, finiteOr(p.height, minLength))};
            if (e.parentAxis == StackAxis::Horizontal) return {std::max(minLength, finiteOr(p.width, minLength)), 0};
            return {finiteOr(p.width, 0), finiteOr(p.height, 0)};
        }
        case NodeKind::Shape:
        case NodeKind::GeometryReader:
        case NodeKind::Representable:
            return {finiteOr(p.width, 10), finiteOr(p.height, 10)};
        case NodeKind::Navigation:
            return {finiteOr(p.width, child0(p).width), finiteOr(p.height, child0(p).height + kNavigationBarHeight)};
        case NodeKind::VStack:
        case NodeKind::HStack: {
            const bool vertical = n.kind == NodeKind::VStack;
            auto sizes = stackSizes(e, p, vertical);
            double along = sizes.empty() ? 0 : n.spacing.value_or(kDefaultSpacing) * double(sizes.size() - 1), crossMax = 0;
            for (auto& s : sizes) {
                along += vertical ? s.height : s.width;
                crossMax = std::max(crossMax, vertical ? s.width : s.height);
            }
            return vertical ? CGSize{crossMax, along} : CGSize{along, crossMax};
        }
        case NodeKind::ZStack:
        case NodeKind::Group: {
            CGSize s{0, 0};
            for (auto& c : e.children) {
                const CGSize cs = sizeThatFits(*c, p);
                s.width = std::max(s.width, cs.width);
                s.height = std::max(s.height, cs.height);
            }
            return s;
        }
        case NodeKind::List: {
            const double width = finiteOr(p.width, 320);
            double height = 0;
            // A row's height is left open, so its content decides it, with kListRowHeight as the
            // least. place makes the same proposal, which keeps its rows in step with this sum.
            for (auto& c : e.children)
                height += std::max(kListRowHeight, sizeThatFits(*c, {width - 2 * kListRowPadding, std::nullopt}).height);
            return {width, finiteOr(p.height, height)};
        }
        case NodeKind::Grid: {
            const double spacing = n.spacing.value_or(kDefaultSpacing);
            const double width = finiteOr(p.width, 320);
            // Spacing comes off before the division: 320 wide with 3 columns and spacing 10 gives
            // (320 - 20) / 3 = 100 each. The column count must be at least 1, here and in the row
            // loop, which advances by it.
            const double column = std::max(0.0, (width - spacing * double(n.columns - 1)) / double(n.columns));
            double height = 0;
            for (size_t row = 0; row * size_t(n.columns) < e.children.size(); ++row) {
                double h = 0;
                for (size_t k = 0; k < size_t(n.columns) && row * size_t(n.columns) + k < e.children.size(); ++k)
                    h = std::max(h, sizeThatFits(*e.children[row * size_t(n.columns) + k], {column, std::nullopt}).height);
                height += h + (row > 0 ? spacing : 0);
            }
            return {width, height};
        }
        case NodeKind::Frame: {
            const CGSize c = child0({n.frame.width ? n.frame.width : p.width, n.frame.height ? n.frame.height : p.height});
            return {n.frame.width.value_or(c.width), n.frame.height.value_or(c.height)};
        }
        case NodeKind::FlexFrame: {
            const FrameSpec& f = n.frame;
            auto axis = [&](std::optional<double> proposal, std::optional<double> lo, std::optional<double> ideal,
                            std::optional<double> hi) -> std::optional<double> {
                // The ideal length is used only when nothing was proposed; otherwise the proposal,
                // held within the limits, goes on to the child.
                if (!proposal) return ideal ? ideal : std::nullopt;
                if (!lo && !hi) return proposal;
                return clampTo(*proposal, lo, hi);
            };
            const Proposal inner{axis(p.width, f.minWidth, f.idealWidth, f.maxWidth),
                                 axis(p.height, f.minHeight, f.idealHeight, f.maxHeight)};
            const CGSize c = child0(inner);
            auto result = [&](double content, std::optional<double> proposal, std::optional<double> lo,
                              std::optional<double> hi) {
                double v = clampTo(content, lo, hi);
                // A maximum makes the frame greedy: with a maximum of 200, a proposal of 300 and
                // content of 80 it becomes 200, and with an infinite maximum 300. Without one it
                // hugs its content. An endless proposal falls back to v and adds nothing.
                if (hi && proposal) v = std::max(v, std::min(finiteOr(proposal, v), *hi));
                // Repeated so that the minimum wins when it is above the maximum, where clampTo
                // alone would pick the maximum.
                if (lo) v = std::max(v, *lo);
                return v;
            };
            return {result(c.width, p.width, f.minWidth, f.maxWidth), result(c.height, p.height, f.minHeight, f.maxHeight)};
        }
        case NodeKind::Padding: {
            const UIEdgeInsets& i = n.insets;
            auto shrink = [](std::optional<double> v, double by) -> std::optional<double> {
                if (!v) return v;
                return std::max(0.0, *v - by);
            };
            const CGSize c = child0({shrink(p.width, i.left + i.right), shrink(p.height, i.top + i.bottom)});
            return {c.width + i.left + i.right, c.height + i.top + i.bottom};
        }
        case NodeKind::Background:
        case NodeKind::Overlay:
        case NodeKind::IgnoresSafeArea:
            // Only child 0, the main view, counts; a background or overlay adapts to it in place.
            // Extending over the safe area also waits until then, so it does not change the room
            // taken among siblings.
            return child0(p);
        case NodeKind::AspectRatio: {
            const CGSize ideal = child0({std::nullopt, std::nullopt});
            const double ratio = n.aspectRatio.value_or(ideal.height > 0 ? ideal.width / ideal.height : 1);
            double w = finiteOr(p.width, ideal.width), h = finiteOr(p.height, ideal.height);
            const bool fit = n.contentMode.value_or(ContentMode::Fit) == ContentMode::Fit;
            if (ratio > 0 && h > 0) {
                if ((w / h > ratio) == fit) w = h * ratio;
                else h = w / ratio;
            }
            // The child's answer is returned, not w x h, so a child with a fixed size keeps it.
            return child0({w, h});
        }
    }
    return {0, 0};
}

// rect is in the parent's coordinates, as is the stored frame, while origin is the parent's corner
// in the window. Their sum is passed down as the next origin, so safe area tests can compare
// window positions at any depth.
void ElementTree::place(Element& e, CGRect rect, CGPoint origin) {
    const Node& n = *e.node;
    e.frame = rect;
    CGPoint abs{origin.x + rect.origin.x, origin.y + rect.origin.y};

    if (n.kind == NodeKind::IgnoresSafeArea) {
        // Extend to the window's edges where the view touches the safe area's edges.
        const CGRect window = context_.windowBounds();
        const CGRect safe = UIEdgeInsetsInsetRect(window, context_.windowSafeArea());
        CGRect absRect{abs, rect.size};
        const double eps = 0.5;
        if ((n.edges & EdgeTop) && CGRectGetMinY(absRect) <= CGRectGetMinY(safe) + eps) {
            // The size must grow before the origin moves, since the distance is read from the old
            // origin. With the window's top at 0 and a safe top of 50, a view from 50 to 766
            // becomes 0 to 766.
            absRect.size.height += CGRectGetMinY(absRect) - CGRectGetMinY(window);
            absRect.origin.y = CGRectGetMinY(window);
        }
        if ((n.edges & EdgeLeading) && CGRectGetMinX(absRect) <= CGRectGetMinX(safe) + eps) {
            absRect.size.width += CGRectGetMinX(absRect) - CGRectGetMinX(window);
            absRect.origin.x = CGRectGetMinX(window);
        }
        // Runs after the top step, so the height counts from the moved origin: with a safe bottom
        // of 766 in a window 800 high, a view from 0 to 766 becomes 0 to 800.
        if ((n.edges & EdgeBottom) && CGRectGetMaxY(absRect) >= CGRectGetMaxY(safe) - eps)
            absRect.size.height = CGRectGetMaxY(window) - absRect.origin.y;
        if ((n.edges & EdgeTrailing) && CGRectGetMaxX(absRect) >= CGRectGetMaxX(safe) - eps)
            absRect.size.width = CGRectGetMaxX(window) - absRect.origin.x;
        e.frame = CGRectMake(absRect.origin.x - origin.x, absRect.origin.y - origin.y, absRect.size.width,
                             absRect.size.height);
        abs = absRect.origin;
        if (!e.children.empty()) place(*e.children[0], CGRect{{0, 0}, absRect.size}, abs);
        return;
    }

    const CGSize size = rect.size;
    const Proposal full{size.width, size.height};
    switch (n.kind) {
        case NodeKind::GeometryReader: {
            if (n.geometryContent) {
                const CGRect window = context_.windowBounds();
                const CGRect safe = UIEdgeInsetsInsetRect(window, context_.windowSafeArea());
                // How far the reader itself reaches into each unsafe strip: with a safe top of 50,
                // a reader starting at 20 reports 30, and one starting at 50 or lower reports 0.
                UIEdgeInsets insets{std::max(0.0, CGRectGetMinY(safe) - abs.y), std::max(0.0, CGRectGetMinX(safe) - abs.x),
                                    std::max(0.0, abs.y + size.height - CGRectGetMaxY(safe)),
                                    std::max(0.0, abs.x + size.width - CGRectGetMaxX(safe))};
                // Built anew on each placement, as the content is a function of the final size.
                // The path stays the same, so the context is asked for components inside under the
                // same paths.
                e.children = {expand(n.geometryContent(GeometryProxy{size, insets}), e.path + "/geometry", e.env)};
                // Content sits at the reader's top-leading corner.
                const CGSize c = sizeThatFits(*e.children[0], full);
                place(*e.children[0], CGRect{{0, 0}, c}, abs);
            }
            return;
        }
        case NodeKind::VStack:
        case NodeKind::HStack: {
            const bool vertical = n.kind == NodeKind::VStack;
            // Shared out again from the size actually given, which may differ from the one
            // proposed when the stack was measured.
            auto sizes = stackSizes(e, full, vertical);
            const double spacing = n.spacing.value_or(kDefaultSpacing);
            double cursor = 0;
            for (size_t i = 0; i < e.children.size(); ++i) {
                const CGSize s = sizes[i];
                CGRect r;
                if (vertical) r = CGRectMake(alignOffset(size.width, s.width, n.alignment.horizontal), cursor, s.width, s.height);
                else r = CGRectMake(cursor, alignOffset(size.height, s.height, n.alignment.vertical), s.width, s.height);
                place(*e.children[i], r, abs);
                cursor += (vertical ? s.height : s.width) + spacing;
            }
            return;
        }
        case NodeKind::List: {
            double y = 0;
            for (auto& c : e.children) {
                const CGSize s = sizeThatFits(*c, {size.width - 2 * kListRowPadding, std::nullopt});
                const double h = std::max(kListRowHeight, s.height);
                // The content gets the row's full inner width and is centred in its height: 20
                // high in a row of 44, it starts 12 below the row's top.
                place(*c, CGRectMake(kListRowPadding, y + (h - s.height) / 2, size.width - 2 * kListRowPadding, s.height), abs);
                y += h;
            }
            return;
        }
        case NodeKind::Grid: {
            const double spacing = n.spacing.value_or(kDefaultSpacing);
            const double column = std::max(0.0, (size.width - spacing * double(n.columns - 1)) / double(n.columns));
            double y = 0;
            for (size_t row = 0; row * size_t(n.columns) < e.children.size(); ++row) {
                double h = 0;
                // The whole row is measured before a cell is placed, because cells are aligned
                // within the row's final height.
                std::vector<CGSize> cells;
                for (size_t k = 0; k < size_t(n.columns) && row * size_t(n.columns) + k < e.children.size(); ++k) {
                    cells.push_back(sizeThatFits(*e.children[row * size_t(n.columns) + k], {column, std::nullopt}));
                    h = std::max(h, cells.back().height);
                }
                for (size_t k = 0; k < cells.size(); ++k) {
                    const CGRect r = aligned({column, h}, cells[k], {});
                    place(*e.children[row * size_t(n.columns) + k],
                          CGRectOffset(r, double(k) * (column + spacing), y), abs);
                }
                y += h + spacing;
            }
            return;
        }
        case NodeKind::Navigation: {
            const bool hasBar = e.children.size() > 1;
            const double bar = hasBar ? kNavigationBarHeight : 0;
            if (!e.children.empty()) {
                // The bar's height comes off the content, which starts right below it; a hidden
                // bar leaves the content the whole rectangle.
                const CGSize contentSize{size.width, std::max(0.0, size.height - bar)};
                place(*e.children[0], CGRect{{0, bar}, contentSize}, abs);
            }
            if (hasBar) {
                // Content inside a geometry reader exists only once placed: the title and toolbar
                // it sets are looked for now.
                e.children[1] = expand(navigationBar(*e.children[0]), e.path + "/bar", e.env);
                place(*e.children[1], CGRectMake(0, 0, size.width, bar), abs);
            }
            return;
        }
        case NodeKind::Padding: {
            const UIEdgeInsets& i = n.insets;
            // The floors give the child 0 instead of a negative size when the insets exceed the
            // rectangle.
            if (!e.children.empty())
                place(*e.children[0],
                      CGRectMake(i.left, i.top, std::max(0.0, size.width - i.left - i.right),
                                 std::max(0.0, size.height - i.top - i.bottom)),
                      abs);
            return;
        }
        case NodeKind::Frame:
        case NodeKind::FlexFrame:
        case NodeKind::AspectRatio: {
            if (e.children.empty()) return;
            CGSize c = sizeThatFits(*e.children[0], full);
            // Cutting the child to the frame keeps the alignment offsets from going negative, so a
            // larger child is squeezed and does not stick out.
            c.width = std::min(c.width, size.width);
            c.height = std::min(c.height, size.height);
            place(*e.children[0], aligned(size, c, n.frame.alignment), abs);
            return;
        }
        case NodeKind::Background:
        case NodeKind::Overlay: {
            if (e.children.empty()) return;
            // The main view fills the rectangle. The second child is measured against that size,
            // cut to it and aligned in it, so it cannot move or resize the first.
            place(*e.children[0], CGRect{{0, 0}, size}, abs);
            if (e.children.size() > 1) {
                const CGSize d = sizeThatFits(*e.children[1], full);
                place(*e.children[1], aligned(size, {std::min(d.width, size.width), std::min(d.height, size.height)}, n.alignment), abs);
            }
            return;
        }
        case NodeKind::ZStack:
        case NodeKind::Group: {
            // Each child is measured and aligned by itself, so they overlap. A group that
            // expandChildren did not dissolve is laid out this way too.
            for (auto& c : e.children) {
                const CGSize s = sizeThatFits(*c, full);
                place(*c, aligned(size, {std::min(s.width, size.width), std::min(s.height, size.height)}, n.alignment), abs);
            }
            return;
        }
        default:
            // Components, buttons and asynchronous images hold one child of their own size.
            for (auto& c : e.children) place(*c, CGRect{{0, 0}, size}, abs);
            return;
    }
}

}  // namespace platform::declarative
