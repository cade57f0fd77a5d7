/*
 * Builds the description tree that a renderer can later read: nothing here lays out or draws.
 * Builders start a node of one kind, layout modifiers put a new parent node around the receiver,
 * and attribute modifiers copy the receiver's node and change the copy. The order of a chain
 * therefore matters, since each call acts on the outermost node made so far:
 * Text("a").padding().opacity(0.5) puts the opacity on the Padding node, not on the text. The
 * receiver is left unchanged, so one view can be the base of several variants.
 */
#include "platform/ui/declarative/View.h"

namespace platform::declarative {

namespace {
// Without a setup the node keeps the defaults of Node apart from its kind. Setup runs exactly
// once, before make returns, which is why builders may capture their parameters by reference and
// move out of them.
View make(NodeKind kind, const std::function<void(Node&)>& setup = nullptr) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    if (setup) setup(*node);
    return View(node);
}
}  // namespace

// An Empty node rather than a null pointer, because node() and the modifiers dereference node_
// without a check.
View::View() : node_(std::make_shared<Node>()) {}

// Copies the node before changing it, as other views may share the original. The copy is shallow:
// its children still point to the same child nodes, so the cost does not grow with the depth of
// the tree. The change runs once, before the return, so callers can move their arguments into it.
View View::withAttributes(const std::function<void(Attributes&)>& change) const {
    auto copy = std::make_shared<Node>(*node_);
    change(copy->attrs);
    return View(copy);
}

// The receiver becomes children[0] before setup runs, so a setup that appends a view puts it at
// children[1]. The new node starts with empty attributes; those of the receiver stay on the child.
View View::wrap(NodeKind kind, const std::function<void(Node&)>& setup) const {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->children = {*this};
    setup(*node);
    return View(node);
}

// A dimension given as nullopt stays unset in the node, which keeps it distinct from a size of 0.
View View::frame(std::optional<double> width, std::optional<double> height, Alignment alignment) const {
    return wrap(NodeKind::Frame, [&](Node& n) {
        n.frame.width = width;
        n.frame.height = height;
        n.frame.alignment = alignment;
    });
}

View View::frame(const FrameSpec& spec) const {
    return wrap(NodeKind::FlexFrame, [&](Node& n) { n.frame = spec; });
}

// Edges is a bit mask, and an edge outside it gets an inset of 0. For example, padding(12,
// EdgeHorizontal) has mask 2 | 8 = 10, so left and right become 12 while top and bottom stay 0.
// Leading maps to left and trailing to right, whatever the text direction.
View View::padding(double amount, unsigned edges) const {
    UIEdgeInsets i{};
    if (edges & EdgeTop) i.top = amount;
    if (edges & EdgeLeading) i.left = amount;
    if (edges & EdgeBottom) i.bottom = amount;
    if (edges & EdgeTrailing) i.right = amount;
    return padding(i);
}

View View::padding(UIEdgeInsets insets) const {
    return wrap(NodeKind::Padding, [&](Node& n) { n.insets = insets; });
}

// Content is children[0] and the backdrop children[1], the same order as in overlay; only the node
// kind tells which of the two lies in front.
View View::background(const View& view, Alignment alignment) const {
    return wrap(NodeKind::Background, [&](Node& n) {
        n.children.push_back(view);
        n.alignment = alignment;
    });
}

View View::background(const Color& color) const { return background(ColorView(color)); }

View View::overlay(const View& view, Alignment alignment) const {
    return wrap(NodeKind::Overlay, [&](Node& n) {
        n.children.push_back(view);
        n.alignment = alignment;
    });
}

View View::ignoresSafeArea(unsigned edges) const {
    return wrap(NodeKind::IgnoresSafeArea, [&](Node& n) { n.edges = edges; });
}

View View::aspectRatio(std::optional<double> ratio, ContentMode mode) const {
    // An image takes the ratio and mode on its own node, and a later call replaces them. This
    // holds only while the image is outermost: after .padding() the kind is Padding, so the call
    // falls through to the AspectRatio wrapper below.
    if (node_->kind == NodeKind::Image || node_->kind == NodeKind::AsyncImage) {
        auto copy = std::make_shared<Node>(*node_);
        copy->contentMode = mode;
        copy->aspectRatio = ratio;
        return View(copy);
    }
    return wrap(NodeKind::AspectRatio, [&](Node& n) {
        n.aspectRatio = ratio;
        n.contentMode = mode;
    });
}

// Sets the flag on the outermost node without looking at its kind, so call it on the image before
// any layout modifier; after .frame() the flag would land on the Frame node.
View View::resizable() const {
    auto copy = std::make_shared<Node>(*node_);
    copy->resizable = true;
    return View(copy);
}

View View::font(const Font& f) const {
    return withAttributes([&](Attributes& a) { a.font = f; });
}
View View::foregroundColor(const Color& c) const {
    return withAttributes([&](Attributes& a) { a.foregroundColor = c; });
}
View View::opacity(double o) const {
    // Multiplies with the opacity already on this node, so .opacity(0.5).opacity(0.5) stores 0.25.
    // The other single-valued attributes are replaced by the last call.
    return withAttributes([&](Attributes& a) { a.opacity = o * a.opacity.value_or(1); });
}
View View::scaleEffect(double x, double y) const {
    return withAttributes([&](Attributes& a) { a.scale = CGSize{x, y}; });
}
View View::rotationEffect(double degrees) const {
    return withAttributes([&](Attributes& a) { a.rotationDegrees = degrees; });
}
View View::lineLimit(std::optional<long> lines) const {
    // A nullopt is stored as 0, so the attribute is set all the same and differs from a view on
    // which lineLimit was never called.
    return withAttributes([&](Attributes& a) { a.lineLimit = lines.value_or(0); });
}
View View::multilineTextAlignment(NSTextAlignment alignment) const {
    return withAttributes([&](Attributes& a) { a.textAlignment = alignment; });
}
View View::cornerRadius(double r) const {
    return withAttributes([&](Attributes& a) { a.cornerRadius = r; });
}
View View::shadow(const Color& color, double radius, double x, double y) const {
    return withAttributes([&](Attributes& a) { a.shadow = Shadow{color, radius, x, y}; });
}
// Reads only the shape kind and corner radius from the outermost node of the argument. Pass the
// bare shape: RoundedRectangle(12).padding() would give the defaults of the Padding node, a
// Rectangle with radius 0.
View View::clipShape(const View& shape) const {
    return withAttributes([&](Attributes& a) {
        a.clipShape = shape.node().shape;
        a.clipCornerRadius = shape.node().shapeCornerRadius;
    });
}
View View::blur(double r) const {
    return withAttributes([&](Attributes& a) { a.blurRadius = r; });
}
View View::accessibilityIdentifier(std::string id) const {
    return withAttributes([&](Attributes& a) { a.accessibilityIdentifier = std::move(id); });
}
View View::id(std::string id) const {
    return withAttributes([&](Attributes& a) { a.id = std::move(id); });
}
View View::disabled(bool d) const {
    return withAttributes([&](Attributes& a) { a.disabled = d; });
}
View View::hidden(bool h) const {
    return withAttributes([&](Attributes& a) { a.hidden = h; });
}
// Handlers accumulate in call order instead of replacing each other; onDisappear, task, onChange,
// sheet and alert append in the same way.
View View::onAppear(std::function<void()> action) const {
    return withAttributes([&](Attributes& a) { a.onAppear.push_back(std::move(action)); });
}
View View::onDisappear(std::function<void()> action) const {
    return withAttributes([&](Attributes& a) { a.onDisappear.push_back(std::move(action)); });
}
View View::task(std::function<void()> action, TaskPriority priority) const {
    return withAttributes([&](Attributes& a) { a.tasks.emplace_back(priority, std::move(action)); });
}
View View::onChange(Value value, std::function<void(const Value&)> action) const {
    return withAttributes([&](Attributes& a) { a.onChange.push_back({std::move(value), std::move(action)}); });
}
View View::animation(const Animation& animation, Value value) const {
    // One watch per node: a second call replaces both the animation and the watched value.
    return withAttributes([&](Attributes& a) { a.animation = AnimationWatch{animation, std::move(value)}; });
}
View View::sheet(Binding<bool> isPresented, std::function<View()> content, std::function<void()> onDismiss) const {
    return withAttributes([&](Attributes& a) {
        // SheetSpec is filled by position and declares onDismiss before content, the reverse of
        // this method's parameters.
        a.sheets.push_back({std::move(isPresented), std::move(onDismiss), std::move(content)});
    });
}
View View::alert(std::string title, Binding<bool> isPresented, std::vector<AlertButton> buttons, std::string message) const {
    return withAttributes([&](Attributes& a) {
        a.alerts.push_back({std::move(title), std::move(isPresented), std::move(buttons), std::move(message)});
    });
}
View View::navigationTitle(std::string title) const {
    return withAttributes([&](Attributes& a) { a.navigationTitle = std::move(title); });
}
View View::toolbar(std::vector<ToolbarItem> items) const {
    // Replaces the whole list, so pass all the items of a node in one call.
    return withAttributes([&](Attributes& a) { a.toolbar = std::move(items); });
}
View View::navigationBarHidden(bool hidden) const {
    return withAttributes([&](Attributes& a) { a.navigationBarHidden = hidden; });
}
View View::statusBarHidden(bool hidden) const {
    return withAttributes([&](Attributes& a) { a.statusBarHidden = hidden; });
}
View View::presentationDetents(std::vector<UISheetDetent> detents) const {
    return withAttributes([&](Attributes& a) { a.presentationDetents = std::move(detents); });
}

View EmptyView() { return make(NodeKind::Empty); }
View Text(std::string text) {
    return make(NodeKind::Text, [&](Node& n) { n.text = std::move(text); });
}
View Image(std::shared_ptr<UIImage> image) {
    return make(NodeKind::Image, [&](Node& n) { n.image = std::move(image); });
}
// The image is looked up when the view is built, and the name is kept beside the result.
View Image(const std::string& assetName) {
    return make(NodeKind::Image, [&](Node& n) {
        n.image = UIImage::imageNamed(assetName);
        n.imageName = assetName;
    });
}
View SystemImage(const std::string& symbolName) {
    return make(NodeKind::Image, [&](Node& n) {
        n.image = UIImage::systemImageNamed(symbolName);
        n.imageName = symbolName;
    });
}
// Only stores the URL and the closure; content is not called here.
View AsyncImage(std::string url, std::function<View(const AsyncImagePhase&)> content) {
    return make(NodeKind::AsyncImage, [&](Node& n) {
        n.url = std::move(url);
        n.asyncContent = std::move(content);
    });
}
View Button(std::function<void()> action, const View& label) {
    return make(NodeKind::Button, [&](Node& n) {
        n.action = std::move(action);
        n.children = {label};
    });
}
View Button(const std::string& title, std::function<void()> action) { return Button(std::move(action), Text(title)); }
View Spacer(std::optional<double> minLength) {
    return make(NodeKind::Spacer, [&](Node& n) { n.minLength = minLength; });
}
// Relies on Node::shape defaulting to Rectangle.
View Rectangle() { return make(NodeKind::Shape); }
View RoundedRectangle(double r) {
    return make(NodeKind::Shape, [&](Node& n) {
        n.shape = ShapeKind::RoundedRectangle;
        n.shapeCornerRadius = r;
    });
}
View Circle() {
    return make(NodeKind::Shape, [&](Node& n) { n.shape = ShapeKind::Circle; });
}
View Capsule() {
    return make(NodeKind::Shape, [&](Node& n) { n.shape = ShapeKind::Capsule; });
}
// A colour is a Shape node with its own fill, which lets it serve as a view anywhere, as in
// background(color).
View ColorView(const Color& color) {
    return make(NodeKind::Shape, [&](Node& n) {
        n.shape = ShapeKind::Color;
        n.fill = color;
    });
}
View VStack(std::vector<View> children, HorizontalAlignment alignment, std::optional<double> spacing) {
    return make(NodeKind::VStack, [&](Node& n) {
        n.children = std::move(children);
        // Only the cross axis is set; the vertical part keeps its Center default. HStack does the
        // reverse.
        n.alignment.horizontal = alignment;
        n.spacing = spacing;
    });
}
View HStack(std::vector<View> children, VerticalAlignment alignment, std::optional<double> spacing) {
    return make(NodeKind::HStack, [&](Node& n) {
        n.children = std::move(children);
        n.alignment.vertical = alignment;
        n.spacing = spacing;
    });
}
View ZStack(std::vector<View> children, Alignment alignment) {
    return make(NodeKind::ZStack, [&](Node& n) {
        n.children = std::move(children);
        n.alignment = alignment;
    });
}
View Group(std::vector<View> children) {
    return make(NodeKind::Group, [&](Node& n) { n.children = std::move(children); });
}
View List(std::vector<View> rows) {
    return make(NodeKind::List, [&](Node& n) { n.children = std::move(rows); });
}
View LazyVGrid(long columns, std::vector<View> cells, std::optional<double> spacing) {
    return make(NodeKind::Grid, [&](Node& n) {
        // Zero or negative counts become 1, so a reader of the node can divide by columns:
        // LazyVGrid(-3, cells) stores 1.
        n.columns = columns < 1 ? 1 : columns;
        n.children = std::move(cells);
        n.spacing = spacing;
    });
}
View GeometryReader(std::function<View(const GeometryProxy&)> content) {
    return make(NodeKind::GeometryReader, [&](Node& n) { n.geometryContent = std::move(content); });
}
View NavigationView(const View& content) {
    return make(NodeKind::Navigation, [&](Node& n) { n.children = {content}; });
}
// Calls row for 0 to count - 1 at once and does not keep it, so row may capture locals by
// reference. A count of 0 gives a Group without children.
View ForEach(size_t count, const std::function<View(size_t)>& row) {
    std::vector<View> rows;
    for (size_t i = 0; i < count; ++i) rows.push_back(row(i));
    return Group(std::move(rows));
}

}  // namespace platform::declarative
