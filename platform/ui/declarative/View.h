#pragma once
// Views as values: a View is an immutable node of a description tree, cheap to copy. Builders
// (Text, Image, VStack, ...) make nodes; modifiers (.frame, .padding, ...) return new views.
//
// Default metrics (the platform's):
//   stack spacing 8; padding() 16 on every edge; Spacer minimum length 8 along its stack;
//   navigation bar 44 points below the status bar (safe area); list rows at least 44 points
//   high with 20 points of horizontal padding; toolbar items 44 x 44; alert width 270;
//   fonts: largeTitle 34, title 28, title2 22, title3 20, headline 17 semibold, body 17,
//   callout 16, subheadline 15, footnote 13, caption 12, caption2 11 (see TextMetrics);
//   system images (symbols) are square, as tall as one line of the current font (17: 20.4).
//   The root view is laid out inside the window's safe area; .ignoresSafeArea() lets a view
//   extend under it.

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/declarative/Animation.h"
#include "platform/ui/declarative/State.h"
#include "platform/ui/kit/UIColor.h"
#include "platform/ui/kit/UIFont.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIPresentationController.h"
#include "platform/ui/kit/UIView.h"

namespace platform::declarative {

inline constexpr double kDefaultSpacing = 8;
inline constexpr double kDefaultPadding = 16;
inline constexpr double kSpacerMinLength = 8;
inline constexpr double kNavigationBarHeight = 44;
inline constexpr double kListRowHeight = 44;
inline constexpr double kListRowPadding = 20;
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

using Color = UIColor;

struct Font {
    Font() = default;
    Font(double size, UIFontWeight weight = UIFontWeight::Regular, std::string name = {})
        : size(size), weight(weight), name(std::move(name)) {}

    double size = 17;
    UIFontWeight weight = UIFontWeight::Regular;
    // A font by its name; empty: the system font.
    std::string name;
    static Font system(double size, UIFontWeight weight = UIFontWeight::Regular) { return {size, weight}; }
    static Font custom(std::string name, double size) { return {size, UIFontWeight::Regular, std::move(name)}; }
    static Font largeTitle() { return {34}; }
    static Font title() { return {28}; }
    static Font title2() { return {22}; }
    static Font title3() { return {20}; }
    static Font headline() { return {17, UIFontWeight::Semibold}; }
    static Font body() { return {17}; }
    static Font callout() { return {16}; }
    static Font subheadline() { return {15}; }
    static Font footnote() { return {13}; }
    static Font caption() { return {12}; }
    static Font caption2() { return {11}; }
    Font bold() const { return {size, UIFontWeight::Bold, name}; }
    // A named font that cannot be made falls back to the system font.
    UIFont uiFont() const {
        if (!name.empty())
            if (auto named = UIFont::fontWithName(name, size)) return *named;
        return UIFont::systemFontOfSize(size, weight);
    }
    bool operator==(const Font&) const = default;
};

enum class HorizontalAlignment { Leading, Center, Trailing };
enum class VerticalAlignment { Top, Center, Bottom };
struct Alignment {
    HorizontalAlignment horizontal = HorizontalAlignment::Center;
    VerticalAlignment vertical = VerticalAlignment::Center;
    static Alignment center() { return {}; }
    static Alignment top() { return {HorizontalAlignment::Center, VerticalAlignment::Top}; }
    static Alignment bottom() { return {HorizontalAlignment::Center, VerticalAlignment::Bottom}; }
    static Alignment leading() { return {HorizontalAlignment::Leading, VerticalAlignment::Center}; }
    static Alignment trailing() { return {HorizontalAlignment::Trailing, VerticalAlignment::Center}; }
    static Alignment topLeading() { return {HorizontalAlignment::Leading, VerticalAlignment::Top}; }
};

enum Edge : unsigned { EdgeTop = 1, EdgeLeading = 2, EdgeBottom = 4, EdgeTrailing = 8, EdgeAll = 15,
                       EdgeHorizontal = EdgeLeading | EdgeTrailing, EdgeVertical = EdgeTop | EdgeBottom };

enum class ContentMode { Fit, Fill };
enum class ShapeKind { Rectangle, RoundedRectangle, Circle, Capsule, Color };
enum class ToolbarPlacement { Principal, Leading, Trailing };
enum class TaskPriority { High, UserInitiated, Medium, Low, Utility, Background };

struct GeometryProxy {
    CGSize size;
    UIEdgeInsets safeAreaInsets;
};

enum class AsyncImagePhaseKind { Empty, Success, Failure };
struct AsyncImagePhase {
    AsyncImagePhaseKind kind = AsyncImagePhaseKind::Empty;
    std::shared_ptr<UIImage> image;
};

// A UIKit view wrapped as a declarative view: makeUIView runs once per place in the tree,
// updateUIView on every render that includes it (with the latest value of the wrapper).
class RepresentableBase {
public:
    virtual ~RepresentableBase() = default;
    virtual std::shared_ptr<UIView> makeUIView(std::shared_ptr<void>& coordinator) = 0;
    virtual void updateUIView(UIView& view, std::shared_ptr<void>& coordinator) = 0;
    virtual std::type_index type() const = 0;
};

class View;

struct ToolbarItem {
    ToolbarPlacement placement = ToolbarPlacement::Principal;
    std::function<View()> content;
};

struct SheetSpec {
    Binding<bool> isPresented;
    std::function<void()> onDismiss;
    std::function<View()> content;
};

struct AlertButton {
    std::string title;
    std::function<void()> action;
    bool cancel = false;
    bool destructive = false;
};

struct AlertSpec {
    std::string title;
    Binding<bool> isPresented;
    std::vector<AlertButton> buttons;
    std::string message;
};

struct ChangeWatch {
    Value value;
    std::function<void(const Value&)> action;
};

struct AnimationWatch {
    Animation animation;
    Value value;
};

// A shadow of the view's drawn pixels in `color` (its alpha the shadow's opacity), blurred by
// `radius` points and moved by (`x`, `y`).
struct Shadow {
    Color color = Color::black().withAlphaComponent(0.33);
    double radius = 0;
    double x = 0, y = 0;
};

// Attributes that do not change the node's kind. Font and foreground colour are inherited by
// the node's descendants.
struct Attributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<double> opacity;
    std::optional<CGSize> scale;
    std::optional<double> rotationDegrees;
    std::optional<long> lineLimit;
    std::optional<NSTextAlignment> textAlignment;
    std::optional<double> cornerRadius;
    std::optional<Shadow> shadow;
    std::optional<ShapeKind> clipShape;
    double clipCornerRadius = 0;
    std::optional<double> blurRadius;
    std::string accessibilityIdentifier;
    std::string id;
    bool disabled = false;
    bool hidden = false;
    std::vector<std::function<void()>> onAppear, onDisappear;
    std::vector<std::pair<TaskPriority, std::function<void()>>> tasks;
    std::vector<SheetSpec> sheets;
    std::vector<AlertSpec> alerts;
    std::optional<std::string> navigationTitle;
    std::vector<ToolbarItem> toolbar;
    std::optional<bool> navigationBarHidden;
    std::optional<bool> statusBarHidden;
    std::vector<UISheetDetent> presentationDetents;
    std::vector<ChangeWatch> onChange;
    std::optional<AnimationWatch> animation;
};

enum class NodeKind {
    Empty, Text, Image, AsyncImage, Button, Spacer, Shape, VStack, HStack, ZStack, List, Grid,
    GeometryReader, Navigation, Component, Representable, Group,
    // Layout modifiers: children[0] is the content.
    Frame, FlexFrame, Padding, Background, Overlay, IgnoresSafeArea, AspectRatio
};

struct FrameSpec {
    std::optional<double> width, height;
    std::optional<double> minWidth, idealWidth, maxWidth, minHeight, idealHeight, maxHeight;
    Alignment alignment;
};

struct Node {
    NodeKind kind = NodeKind::Empty;
    std::string text;
    std::shared_ptr<UIImage> image;
    std::string imageName;
    bool resizable = false;
    std::optional<ContentMode> contentMode;
    std::optional<double> aspectRatio;
    std::string url;
    std::function<View(const AsyncImagePhase&)> asyncContent;
    std::function<void()> action;
    std::optional<double> spacing;
    std::optional<double> minLength;
    Alignment alignment;
    FrameSpec frame;
    UIEdgeInsets insets{};
    unsigned edges = EdgeAll;
    ShapeKind shape = ShapeKind::Rectangle;
    double shapeCornerRadius = 0;
    std::optional<Color> fill;
    long columns = 1;
    std::vector<View> children;
    std::function<View(const GeometryProxy&)> geometryContent;
    std::type_index componentType = typeid(void);
    std::function<std::shared_ptr<Component>()> makeComponent;
    std::function<void(Component&)> configureComponent;
    std::shared_ptr<RepresentableBase> representable;
    Attributes attrs;
};

class View {
public:
    View();
    explicit View(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
    const Node& node() const { return *node_; }
    const std::shared_ptr<const Node>& nodePtr() const { return node_; }

    // Layout modifiers.
    View frame(std::optional<double> width, std::optional<double> height, Alignment alignment = {}) const;
    View frame(const FrameSpec& spec) const;
    View padding(double amount = kDefaultPadding, unsigned edges = EdgeAll) const;
    View padding(UIEdgeInsets insets) const;
    View background(const View& view, Alignment alignment = {}) const;
    View background(const Color& color) const;
    View overlay(const View& view, Alignment alignment = {}) const;
    View ignoresSafeArea(unsigned edges = EdgeAll) const;
    View aspectRatio(std::optional<double> ratio, ContentMode mode) const;
    View scaledToFit() const { return aspectRatio(std::nullopt, ContentMode::Fit); }
    View scaledToFill() const { return aspectRatio(std::nullopt, ContentMode::Fill); }
    // Images only: fill the offered size instead of keeping the image's own.
    View resizable() const;

    // Attributes.
    View font(const Font& font) const;
    View foregroundColor(const Color& color) const;
    View opacity(double opacity) const;
    View scaleEffect(double scale) const { return scaleEffect(scale, scale); }
    View scaleEffect(double x, double y) const;
    View rotationEffect(double degrees) const;
    View lineLimit(std::optional<long> lines) const;
    View multilineTextAlignment(NSTextAlignment alignment) const;
    View cornerRadius(double radius) const;
    View shadow(double radius) const { return shadow(Shadow{}.color, radius); }
    View shadow(const Color& color, double radius, double x = 0, double y = 0) const;
    // Clips to a shape made by Rectangle(), RoundedRectangle(r), Circle() or Capsule().
    View clipShape(const View& shape) const;
    // A Gaussian blur of the view and its content, `radius` points (the window draws it; a text
    // screen cannot).
    View blur(double radius) const;
    View accessibilityIdentifier(std::string id) const;
    View id(std::string id) const;
    View disabled(bool disabled) const;
    View hidden(bool hidden = true) const;
    View onAppear(std::function<void()> action) const;
    View onDisappear(std::function<void()> action) const;
    View task(std::function<void()> action, TaskPriority priority = TaskPriority::UserInitiated) const;
    View onChange(Value value, std::function<void(const Value&)> action) const;
    View animation(const Animation& animation, Value value) const;
    View sheet(Binding<bool> isPresented, std::function<View()> content, std::function<void()> onDismiss = nullptr) const;
    View alert(std::string title, Binding<bool> isPresented, std::vector<AlertButton> buttons, std::string message = {}) const;
    View navigationTitle(std::string title) const;
    View toolbar(std::vector<ToolbarItem> items) const;
    View navigationBarHidden(bool hidden) const;
    View statusBarHidden(bool hidden) const;
    View presentationDetents(std::vector<UISheetDetent> detents) const;

private:
    View withAttributes(const std::function<void(Attributes&)>& change) const;
    View wrap(NodeKind kind, const std::function<void(Node&)>& setup) const;
    std::shared_ptr<const Node> node_;
};

// Builders.
View EmptyView();
View Text(std::string text);
View Image(std::shared_ptr<UIImage> image);
View Image(const std::string& assetName);
View SystemImage(const std::string& symbolName);
View AsyncImage(std::string url, std::function<View(const AsyncImagePhase&)> content);
View Button(std::function<void()> action, const View& label);
View Button(const std::string& title, std::function<void()> action);
View Spacer(std::optional<double> minLength = std::nullopt);
View Rectangle();
View RoundedRectangle(double cornerRadius);
View Circle();
View Capsule();
View ColorView(const Color& color);
View VStack(std::vector<View> children, HorizontalAlignment alignment = HorizontalAlignment::Center,
            std::optional<double> spacing = std::nullopt);
View HStack(std::vector<View> children, VerticalAlignment alignment = VerticalAlignment::Center,
            std::optional<double> spacing = std::nullopt);
View ZStack(std::vector<View> children, Alignment alignment = {});
View Group(std::vector<View> children);
View List(std::vector<View> rows);
View LazyVGrid(long columns, std::vector<View> cells, std::optional<double> spacing = std::nullopt);
View GeometryReader(std::function<View(const GeometryProxy&)> content);
View NavigationView(const View& content);
View ForEach(size_t count, const std::function<View(size_t)>& row);

// A component instance of type T, made once per place in the tree; `configure` runs before
// every evaluation of its body (pass inputs and bindings there).
template <typename T>
View ComponentView(std::function<void(T&)> configure = nullptr) {
    auto node = std::make_shared<Node>();
    node->kind = NodeKind::Component;
    node->componentType = typeid(T);
    node->makeComponent = [] { return std::static_pointer_cast<Component>(std::make_shared<T>()); };
    if (configure) node->configureComponent = [configure](Component& c) { configure(static_cast<T&>(c)); };
    return View(node);
}

// An existing component instance of type T, shown in place of a fresh one (a root made before
// the tree that hosts it).
template <typename T>
View ComponentView(std::shared_ptr<T> existing) {
    auto node = std::make_shared<Node>();
    node->kind = NodeKind::Component;
    node->componentType = typeid(T);
    node->makeComponent = [existing] { return std::static_pointer_cast<Component>(existing); };
    return View(node);
}

// Wraps a UIKit view. R provides: std::shared_ptr<V> makeUIView(Context&) and
// void updateUIView(V&, Context&), with V derived from UIView; and optionally a Coordinator type
// with makeCoordinator().
template <typename R, typename V>
class Representable : public RepresentableBase {
public:
    explicit Representable(R value) : value_(std::move(value)) {}
    std::shared_ptr<UIView> makeUIView(std::shared_ptr<void>& coordinator) override {
        return value_.makeUIView(coordinator);
    }
    void updateUIView(UIView& view, std::shared_ptr<void>& coordinator) override {
        value_.updateUIView(static_cast<V&>(view), coordinator);
    }
    std::type_index type() const override { return typeid(R); }

private:
    R value_;
};

template <typename V, typename R>
View RepresentableView(R value) {
    auto node = std::make_shared<Node>();
    node->kind = NodeKind::Representable;
    node->representable = std::make_shared<Representable<R, V>>(std::move(value));
    return View(node);
}

}  // namespace platform::declarative
