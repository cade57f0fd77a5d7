/*
 * Keeps a tree of UIKit views in step with a declarative view description. A render expands the
 * description into elements, sizes and places them, then reconciles them with view slots keyed by
 * element path, so a view is reused while its path and kind stay the same. State changes are
 * gathered on the main queue and rendered together under the animation they were made with.
 * Elements that go away under an animation are set apart with their slots and fade out beside
 * whatever takes their place. Appearance and change callbacks are collected during the render and
 * run after it, and sheets and alerts are brought up to date last.
 */
#include "platform/ui/declarative/HostingController.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

#include "platform/core/DispatchQueue.h"
#include "platform/ui/animation/CAAnimation.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"

namespace platform::declarative {

namespace {
// One loader serves all controllers, held in a function-local static so that it exists by its
// first use. The default reads file URLs and reports a null image for any other scheme or for a
// file that cannot be opened.
HostingController::ImageLoader& loader() {
    static HostingController::ImageLoader l = [](const std::string& url,
                                                 std::function<void(std::shared_ptr<UIImage>)> completion) {
        std::shared_ptr<UIImage> image;
        const std::string prefix = "file://";
        if (url.rfind(prefix, 0) == 0) {
            std::ifstream in(url.substr(prefix.size()), std::ios::binary);
            if (in) {
                std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                image = UIImage::imageWithData(bytes);
            }
        }
        // The read above is synchronous, but the result is delivered on a later turn of the main
        // queue rather than inside the expansion that asked for it.
        DispatchQueue::main()->async([completion, image] { completion(image); });
    };
    return l;
}

// Animates one factor of the layer's transform (a scale's, a rotation's angle) from its old
// declared value, so that the presentation passes through every value between, a full turn
// included.
void animateTransformPart(CALayer& layer, const char* keyPath, const CAValue& from, const CAValue& to, const Animation& a) {
    // Equal ends add nothing, which also leaves an animation already running for this factor
    // undisturbed.
    if (from == to) return;
    auto anim = CABasicAnimation::animationWithKeyPath(keyPath);
    anim->setFromValue(from);
    anim->setToValue(to);
    if (a.springResponse) {
        auto spring = CAMediaTimingFunction::springWithResponse(*a.springResponse, a.springDampingFraction);
        // A spring's length comes from its own settling time, not from the animation's duration
        // field.
        anim->setDuration(spring->isSpring() ? spring->settlingDuration() : 0);
        anim->setTimingFunction(spring);
    } else {
        anim->setDuration(a.duration);
        anim->setTimingFunction(timingFunctionForCurve(a.curve));
    }
    if (a.repeatsForever) anim->setRepeatCount(kCAInfiniteRepeatCount);
    anim->setAutoreverses(a.autoreverses);
    // The key path doubles as the animation's key, so a new animation of one factor replaces the
    // earlier one of that factor while the others go on.
    layer.addAnimation(anim, keyPath);
}

// The view's shadow as the window draws it: of the tree's pixels, the colour's alpha its
// opacity. Set only where it changed, so that a still screen damages nothing.
void applyShadow(CALayer& layer, const std::optional<Shadow>& shadow) {
    const bool follows = shadow.has_value();
    const double opacity = follows ? std::clamp(shadow->color.alpha, 0.0, 1.0) : 0;
    // A negative or non-finite radius becomes 0, and an offset with either part non-finite becomes
    // zero as a whole.
    const double radius = follows && std::isfinite(shadow->radius) ? std::max(0.0, shadow->radius) : 0;
    const CGSize offset = follows && std::isfinite(shadow->x) && std::isfinite(shadow->y) ? CGSize{shadow->x, shadow->y}
                                                                                         : CGSize{0, 0};
    // The alpha has already gone into the opacity, so the colour is made opaque; otherwise it
    // would count twice. A colour of alpha 0.3 gives opacity 0.3 and a colour of alpha 1.
    const CGColor color = follows ? shadow->color.withAlphaComponent(1).cgColor() : CGColor::black();
    // With no shadow declared and none set here before, the layer is left alone, so a shadow that
    // a wrapped view gave its own layer stays.
    if (!follows && !layer.shadowFollowsTree()) return;
    if (layer.shadowFollowsTree() != follows) layer.setShadowFollowsTree(follows);
    if (layer.shadowOpacity() != opacity) layer.setShadowOpacity(opacity);
    if (layer.shadowRadius() != radius) layer.setShadowRadius(radius);
    if (layer.shadowOffset().width != offset.width || layer.shadowOffset().height != offset.height)
        layer.setShadowOffset(offset);
    if (layer.shadowColor() != color) layer.setShadowColor(color);
}

// Text of a button's label, for its name.
void labelText(const Element& e, std::string& out) {
    // Texts are joined depth first with one space between them: "Add" followed by "Item" gives
    // "Add Item".
    if (e.node->kind == NodeKind::Text && !e.node->text.empty()) {
        if (!out.empty()) out += " ";
        out += e.node->text;
    }
    for (auto& c : e.children) labelText(*c, out);
}

// Finds the first named image, depth first; once a name is found, the check at the top ends the
// rest of the walk. It names buttons whose label holds no text.
void symbolName(const Element& e, std::string& out) {
    if (!out.empty()) return;
    if (e.node->kind == NodeKind::Image && !e.node->imageName.empty()) out = e.node->imageName;
    for (auto& c : e.children) symbolName(*c, out);
}
}  // namespace

HostingController::HostingController(View root) : root_(std::move(root)) {}

HostingController::~HostingController() = default;

// Applies to later requests of all controllers. A place that already has an entry for its URL is
// not loaded again.
void HostingController::setImageLoader(ImageLoader l) { loader() = std::move(l); }

// Only schedules a render. An open sheet gets its fresh content through here whenever the
// controller that presented it renders.
void HostingController::setRootView(View root) {
    root_ = std::move(root);
    setNeedsUpdate();
}

void HostingController::loadView() { setView(std::make_shared<UIView>(UIScreen::mainScreen()->bounds())); }

// Renders only if the size differs from the one last laid out, so a layout pass brought on by a
// render's own subview changes does not start another render.
void HostingController::viewDidLayoutSubviews() {
    if (!(view()->bounds().size == lastSize_)) update();
}

// However many calls come before the queued block runs, one render serves them all. The last
// animation given wins, and a call without one keeps the earlier one.
void HostingController::setNeedsUpdate(std::optional<Animation> animation) {
    if (animation) pendingAnimation_ = animation;
    if (updateScheduled_) return;
    updateScheduled_ = true;
    // shared_from_this needs the controller to be owned by a shared_ptr already, so this must not
    // be reached from the constructor. The weak pointer keeps a queued block from prolonging the
    // controller's life.
    std::weak_ptr<HostingController> weak = std::static_pointer_cast<HostingController>(shared_from_this());
    DispatchQueue::main()->async([weak] {
        // A direct update() in the meantime clears the flag, and this block then does nothing
        // unless something new was scheduled.
        if (auto self = weak.lock(); self && self->updateScheduled_) self->update();
    });
}

// Reached through a component's invalidator. If one change is made under animation A and the next
// under B before the queue runs, the second call first renders the first change under A, then
// schedules a render under B. Nothing is drawn early during a render or before the first one.
void HostingController::componentInvalidated(const std::string& path, std::optional<Animation> animation) {
    // The state has not changed yet: what earlier changes of another animation did is drawn now,
    // with theirs, so that each animates with its own curve, duration and repetition.
    if (statePending_ && updateScheduled_ && pendingAnimation_ != animation && !rendering_ && renderCount_ > 0) update();
    statePending_ = true;
    // Kept by place as well as for the whole render: an animation attached to an element above may
    // replace the inherited one on the way down, and animationFor puts this one back at the
    // component.
    if (animation) pendingComponentAnimations_[path] = *animation;
    setNeedsUpdate(animation);
}

// Instances are kept by path, so a component's state lasts while the same component type stays at
// its place; another type there gets a new instance. Returns null when the node has no way to make
// one.
std::shared_ptr<Component> HostingController::component(const std::string& path, const Node& node) {
    auto it = components_.find(path);
    if (it == components_.end() || it->second.first != node.componentType) {
        if (!node.makeComponent) return nullptr;
        auto made = node.makeComponent();
        std::weak_ptr<HostingController> weak = std::static_pointer_cast<HostingController>(shared_from_this());
        // The handler holds a weak pointer and the path, so a component that outlives the
        // controller can still be invalidated without effect.
        made->invalidator()->handler = [weak, path](std::optional<Animation> animation) {
            if (auto self = weak.lock()) self->componentInvalidated(path, animation);
        };
        it = components_.insert_or_assign(path, std::make_pair(node.componentType, made)).first;
    }
    // Marks the place as in use; after the render, update() erases the instances that were not
    // marked.
    seenComponents_.insert(path);
    // Runs for a kept instance too, so that what the new node sets up reaches a component made in
    // an earlier render.
    if (node.configureComponent) node.configureComponent(*it->second.second);
    return it->second.second;
}

// Starts one load for each place and URL and answers from the recorded phase afterwards. A failure
// is recorded like a success, so it is not tried again while the URL stays the same.
AsyncImagePhase HostingController::asyncImagePhase(const std::string& path, const std::string& url) {
    auto it = images_.find(path);
    if (it != images_.end() && it->second.url == url) return it->second.phase;
    // The entry must exist before the loader is called: the completion looks it up and would drop
    // its result if it found none.
    images_[path] = {url, {}};
    std::weak_ptr<HostingController> weak = std::static_pointer_cast<HostingController>(shared_from_this());
    loader()(url, [weak, path, url](std::shared_ptr<UIImage> image) {
        auto self = weak.lock();
        if (!self) return;
        auto found = self->images_.find(path);
        // The place may have gone, or may show another URL by now; a late result for the old URL
        // is dropped.
        if (found == self->images_.end() || found->second.url != url) return;
        found->second.phase = image ? AsyncImagePhase{AsyncImagePhaseKind::Success, image}
                                    : AsyncImagePhase{AsyncImagePhaseKind::Failure, nullptr};
        self->setNeedsUpdate();
    });
    return {};
}

// Outside a window the view's own bounds stand in for the window's, and the safe area below counts
// as zero. The const_cast is there because view() is not const.
CGRect HostingController::windowBounds() const {
    auto v = const_cast<HostingController*>(this)->view();
    if (auto w = v->window()) return w->bounds();
    return v->bounds();
}

UIEdgeInsets HostingController::windowSafeArea() const {
    auto v = const_cast<HostingController*>(this)->view();
    if (auto w = v->window()) return w->safeAreaInsets();
    return UIEdgeInsetsZero;
}

// Lists parents before their children, the order that searches for a first match rely on. The raw
// pointers are good only while something holds the tree.
void HostingController::collect(Element& e, std::vector<Element*>& out) {
    out.push_back(&e);
    for (auto& c : e.children) collect(*c, out);
}

// Brings geometry, alpha and transform to the element's values in one of three ways: at once,
// animated from the present state, or, for an inserted view, placed at once and faded in.
// finishAttributes ends each of them.
void HostingController::applyAttributes(Element& e, Slot& slot, const std::optional<Animation>& animation,
                                        Insertion insertion) {
    UIView& v = *slot.view;
    const Attributes& a = e.node->attrs;
    // A wrapped view keeps the transform and alpha it gave itself unless the element sets them.
    const bool wrapped = e.node->kind == NodeKind::Representable;
    const double alpha = a.opacity.value_or(wrapped ? v.alpha() : 1);
    const bool ownsTransform = !wrapped || a.scale || a.rotationDegrees;
    const CGSize scale = a.scale.value_or(CGSize{1, 1});
    const double rotation = a.rotationDegrees.value_or(0) * std::numbers::pi / 180;
    CGAffineTransform t = ownsTransform ? CGAffineTransformIdentity : v.transform();
    if (a.scale) t = CGAffineTransformMakeScale(scale.width, scale.height);
    if (a.rotationDegrees) t = CGAffineTransformRotate(t, rotation);
    // Bounds and centre are set instead of the frame, because a view's frame also reflects its
    // transform and these two do not. An element at (10, 20) of size 100 x 40 gets the centre (60,
    // 40).
    const CGRect bounds{{0, 0}, e.frame.size};
    const CGPoint centre{CGRectGetMidX(e.frame), CGRectGetMidY(e.frame)};
    auto apply = [&] {
        if (!(v.bounds() == bounds)) v.setBounds(bounds);
        if (!(v.center() == centre)) v.setCenter(centre);
        if (v.alpha() != alpha) v.setAlpha(alpha);
    };
    // Worked out before anything is applied, so an animation is opened only when there is
    // something to move.
    const bool changes = !(v.bounds() == bounds) || !(v.center() == centre) || v.alpha() != alpha;
    // The matrix is the model; an animation moves the factors it is made of.
    const CGSize fromScale = slot.scale;
    const double fromRotation = slot.rotation;
    // The new matrix is set outside any animation block; otherwise it would be animated as a whole
    // on top of the factor animations added below.
    if (!(v.transform() == t)) UIView::performWithoutAnimation([&] { v.setTransform(t); });
    // The factors are kept beside the matrix because it cannot give them back: 0 and 360 degrees
    // make the same matrix, yet going from one to the other has to show a full turn.
    slot.scale = scale;
    slot.rotation = rotation;
    if (animation && insertion == Insertion::Animated) {
        // A view that an animated change brings in is placed at once and fades in, once.
        apply();
        v.setAlpha(0);
        Animation fade = *animation;
        fade.repeatsForever = fade.autoreverses = false;
        animateViews(fade, [&] { v.setAlpha(alpha); });
        // Returns before the transform animations, since a new view has no earlier scale or angle
        // to move from.
        return finishAttributes(e, v);
    }
    if (animation && changes) animateViews(*animation, apply);
    else apply();
    if (animation && ownsTransform) {
        CALayer& layer = *v.layer();
        // With all factors positive, each axis animates by itself: from 1 x 1 to 2 x 1 only the x
        // animation is added, as equal ends are skipped. From 1 x 1 to -1 x 1 the branch below is
        // taken.
        if (fromScale.width > 0 && fromScale.height > 0 && scale.width > 0 && scale.height > 0) {
            animateTransformPart(layer, "transform.scale.x", fromScale.width, scale.width, *animation);
            animateTransformPart(layer, "transform.scale.y", fromScale.height, scale.height, *animation);
        } else if (fromScale.width != scale.width || fromScale.height != scale.height) {
            // A flip has no factor that passes through it: the matrix animates.
            const CGAffineTransform from =
                CGAffineTransformRotate(CGAffineTransformMakeScale(fromScale.width, fromScale.height), fromRotation);
            animateTransformPart(layer, "transform", CATransform3DMakeAffineTransform(from), layer.transform(), *animation);
        }
        animateTransformPart(layer, "transform.rotation.z", fromRotation, rotation, *animation);
    }
    finishAttributes(e, v);
}

// Sets the attributes that are applied directly, without an animation of their own. It is shared
// by both exits of applyAttributes.
void HostingController::finishAttributes(Element& e, UIView& v) {
    const Attributes& a = e.node->attrs;
    v.setHidden(a.hidden);
    if (const double blur = a.blurRadius.value_or(0); v.layer()->blurRadius() != blur) v.layer()->setBlurRadius(blur);
    applyShadow(*v.layer(), a.shadow);
    if (!a.accessibilityIdentifier.empty()) v.setAccessibilityIdentifier(a.accessibilityIdentifier);
    if (a.cornerRadius) {
        v.layer()->setCornerRadius(*a.cornerRadius);
        v.setClipsToBounds(true);
    }
    // Comes after the plain corner radius, so a clip shape decides the radius when both are given.
    // A circle or capsule of 100 x 40 gets 20; a shape that is neither of these nor a rounded
    // rectangle gets 0 and clips to its bounds.
    if (a.clipShape) {
        double radius = 0;
        if (*a.clipShape == ShapeKind::RoundedRectangle) radius = a.clipCornerRadius;
        if (*a.clipShape == ShapeKind::Circle || *a.clipShape == ShapeKind::Capsule)
            radius = std::min(e.frame.size.width, e.frame.size.height) / 2;
        v.layer()->setCornerRadius(radius);
        v.setClipsToBounds(true);
    }
}

// Updates the view of one element, then of its children, and returns it for the parent to insert.
// The animation found here is what the children inherit. insideInserted says that a view above is
// new, so that only the topmost view of an inserted subtree fades in.
std::shared_ptr<UIView> HostingController::reconcile(Element& e, const std::optional<Animation>& inherited,
                                                     const std::map<std::string, Value>& previousAnimationValues,
                                                     bool insideInserted) {
    const Node& n = *e.node;
    const std::optional<Animation> animation = animationFor(e, inherited, previousAnimationValues);
    // Recorded for the next render to compare with; the values of the last render arrive as
    // previousAnimationValues.
    if (n.attrs.animation) animationValues_[e.path] = n.attrs.animation->value;
    Slot& slot = slots_[e.path];
    const void* reprType = nullptr;
    if (n.representable) {
        const RepresentableBase& representable = *n.representable;
        // typeid on the reference gives the type behind the base, so a place whose wrapped type
        // changes gets a new view although both nodes are Representable.
        reprType = &typeid(representable);
    }
    const bool fresh = !slot.view || slot.kind != n.kind || slot.representableType != reprType;
    if (fresh) {
        if (slot.view) slot.view->removeFromSuperview();
        // Starting from an empty slot keeps the scale, rotation and coordinator of the former view
        // from reaching the new one.
        slot = Slot{};
        slot.kind = n.kind;
        slot.representableType = reprType;
        switch (n.kind) {
            case NodeKind::Text: slot.view = std::make_shared<UILabel>(); break;
            case NodeKind::Image: slot.view = std::make_shared<UIImageView>(); break;
            case NodeKind::Button: {
                auto button = std::make_shared<UIButton>(UIButtonType::Custom);
                std::weak_ptr<HostingController> weak = std::static_pointer_cast<HostingController>(shared_from_this());
                const std::string path = e.path;
                // The button outlives the render that made it, so the closure holds only the path
                // and finds the action in the current tree at the time of the tap. If the place no
                // longer has an action, nothing happens.
                button->addAction(UIControlEventTouchUpInside, [weak, path](UIControl&) {
                    auto self = weak.lock();
                    if (!self || !self->tree_) return;
                    std::vector<Element*> all;
                    self->collect(*self->tree_, all);
                    for (auto* el : all)
                        if (el->path == path && el->node->action) {
                            // Copied before the call, because the action may cause a render that
                            // replaces the tree and frees the element holding it.
                            auto action = el->node->action;
                            action();
                            return;
                        }
                });
                slot.view = button;
                break;
            }
            case NodeKind::Representable: slot.view = n.representable->makeUIView(slot.coordinator); break;
            default: slot.view = std::make_shared<UIView>(); break;
        }
    }
    auto view = slot.view;
    // The casts below rely on the fresh check above: a slot's view was made for the kind stored
    // beside it.
    switch (n.kind) {
        case NodeKind::Text: {
            auto& label = static_cast<UILabel&>(*view);
            if (label.text() != n.text) label.setText(n.text);
            label.setFont(e.env.font.uiFont());
            label.setTextColor(e.env.foregroundColor.value_or(UIColor::label()));
            // For a label, 0 lines means no limit.
            label.setNumberOfLines(e.env.lineLimit.value_or(0));
            label.setTextAlignment(e.env.textAlignment.value_or(NSTextAlignment::Left));
            break;
        }
        case NodeKind::Image: {
            auto& iv = static_cast<UIImageView&>(*view);
            if (iv.image() != n.image) iv.setImage(n.image);
            // An image that is not resizable keeps its own size, centred; a resizable one without
            // a content mode is stretched to the frame.
            iv.setContentMode(!n.resizable ? UIViewContentMode::Center
                              : !n.contentMode ? UIViewContentMode::ScaleToFill
                              : *n.contentMode == ContentMode::Fit ? UIViewContentMode::ScaleAspectFit
                                                                    : UIViewContentMode::ScaleAspectFill);
            if (e.env.foregroundColor) iv.setTintColor(e.env.foregroundColor);
            break;
        }
        case NodeKind::Button: {
            auto& button = static_cast<UIButton&>(*view);
            button.setEnabled(!e.env.disabled);
            std::string name;
            labelText(e, name);
            if (name.empty()) symbolName(e, name);
            button.setAccessibilityLabel(name);
            break;
        }
        case NodeKind::Shape: {
            // An explicit fill comes first, then the inherited foreground colour, then black.
            const Color fill = n.fill.value_or(e.env.foregroundColor.value_or(UIColor::black()));
            view->setBackgroundColor(fill);
            double radius = 0;
            if (n.shape == ShapeKind::RoundedRectangle) radius = n.shapeCornerRadius;
            if (n.shape == ShapeKind::Circle || n.shape == ShapeKind::Capsule)
                radius = std::min(e.frame.size.width, e.frame.size.height) / 2;
            view->layer()->setCornerRadius(radius);
            break;
        }
        case NodeKind::Representable:
            // Runs on every render, right after makeUIView too, and before applyAttributes, which
            // reads back the alpha and transform that the wrapped view may have given itself here.
            n.representable->updateUIView(*view, slot.coordinator);
            break;
        default:
            break;
    }
    // The first render makes every view without a transition; later, a new view whose parent
    // was already there is one that this change inserts.
    const bool inserted = fresh && !insideInserted && renderCount_ > 0;
    // A fresh view that does not count as inserted is set up without animation, so the first
    // render, and the contents of an inserted view, do not grow out of an empty frame.
    if (!fresh) applyAttributes(e, slot, animation, Insertion::None);
    else applyAttributes(e, slot, inserted ? animation : std::nullopt, inserted ? Insertion::Animated : Insertion::None);

    std::vector<std::shared_ptr<UIView>> children;
    for (auto& c : e.children) children.push_back(reconcile(*c, animation, previousAnimationValues, fresh || insideInserted));
    // A background lies beneath its content: drawn first, and never in the way of its taps.
    if (n.kind == NodeKind::Background) std::reverse(children.begin(), children.end());
    // Keep the subviews in element order, leaving foreign subviews (a representable's own) alone.
    std::vector<std::shared_ptr<UIView>> current;
    for (auto& s : view->subviews())
        if (std::find(children.begin(), children.end(), s) != children.end()) current.push_back(s);
    // Adding a view that is already a subview moves it to the front, so adding all the children in
    // turn leaves them in order. This is skipped when membership and order already match.
    if (current != children)
        for (auto& c : children) view->addSubview(c);
    return view;
}

// Later sources win: the inherited animation, then the element's own if its watched value differs
// from the last render's, then the one a component's state was changed under. A place with no
// earlier value keeps what it inherits.
std::optional<Animation> HostingController::animationFor(const Element& e, std::optional<Animation> inherited,
                                                       const std::map<std::string, Value>& previousAnimationValues) const {
    const Node& n = *e.node;
    if (n.attrs.animation) {
        auto prev = previousAnimationValues.find(e.path);
        if (prev != previousAnimationValues.end() && prev->second != n.attrs.animation->value)
            inherited = n.attrs.animation->animation;
    }
    // Changes a component's own state made are driven by the animation they were made under.
    if (n.kind == NodeKind::Component)
        if (auto own = componentAnimations_.find(e.path); own != componentAnimations_.end()) inherited = own->second;
    return inherited;
}

// Runs ahead of reconcile and records what each place hands to its children. update() needs this
// for leaving elements, which are not in the new tree and so take the animation of the place above
// them.
void HostingController::noteAnimations(const Element& e, const std::optional<Animation>& inherited,
                                       const std::map<std::string, Value>& previousAnimationValues) {
    const auto animation = animationFor(e, inherited, previousAnimationValues);
    childAnimations_[e.path] = animation;
    for (const auto& c : e.children) noteAnimations(*c, animation, previousAnimationValues);
}

namespace {
// Agrees with the test in reconcile for reusing a view, and also tells component types apart, so
// that replacing one component by another counts as leaving.
bool sameKind(const Node& a, const Node& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == NodeKind::Component) return a.componentType == b.componentType;
    if (a.kind == NodeKind::Representable && a.representable && b.representable) {
        const RepresentableBase& x = *a.representable;
        const RepresentableBase& y = *b.representable;
        return typeid(x) == typeid(y);
    }
    return true;
}

// "a/b/c" gives "a/b"; a path without a slash gives the empty path, which is the root's.
std::string parentPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Expands a leaving element from the components it had, starting nothing new.
class LeavingContext : public ExpansionContext {
public:
    // Owns neither the host nor the map, so both must outlive it; letLeave uses it only within one
    // call.
    LeavingContext(ExpansionContext& host, const std::map<std::string, std::shared_ptr<Component>>& components)
        : host_(host), components_(components) {}
    // Hands the instance out as it is, without configuring it again.
    std::shared_ptr<Component> component(const std::string& path, const Node&) override {
        auto it = components_.find(path);
        return it == components_.end() ? nullptr : it->second;
    }
    AsyncImagePhase asyncImagePhase(const std::string&, const std::string&) override { return {}; }
    CGRect windowBounds() const override { return host_.windowBounds(); }
    UIEdgeInsets windowSafeArea() const override { return host_.windowSafeArea(); }

private:
    ExpansionContext& host_;
    const std::map<std::string, std::shared_ptr<Component>>& components_;
};
}  // namespace

// Collects the topmost old elements whose place is gone or now holds another kind, and does not go
// below them, since their contents leave with them. The origin adds up on the way down: a parent
// origin of (0, 44) and a frame at (10, 20) give (10, 64) for the children.
void HostingController::findLeaving(const std::shared_ptr<Element>& old, CGPoint origin,
                                    const std::map<std::string, const Element*>& now, std::vector<Leaving>& out) {
    auto found = now.find(old->path);
    if (found == now.end() || !sameKind(*found->second->node, *old->node)) {
        out.push_back(Leaving{old, origin, {}, {}, {}});
        return;
    }
    const CGPoint inner{origin.x + old->frame.origin.x, origin.y + old->frame.origin.y};
    for (auto& c : old->children) findLeaving(c, inner, now, out);
}

// Draws a leaving element once more in its own slots, fades its view out, and holds slots and
// components in leaving_ until the fade is over. An element whose view is not in a superview has
// nothing to fade and is dropped.
void HostingController::letLeave(
    Leaving l, const std::map<std::string, Value>& previousAnimationValues,
    const std::map<std::string, std::pair<std::type_index, std::shared_ptr<Component>>>& previousComponents) {
    auto top = l.slots.find(l.old->path);
    const std::shared_ptr<UIView> view = top == l.slots.end() ? nullptr : top->second.view;
    const Animation animation = l.animation;
    if (!view || !view->superview()) {
        if (view) view->removeFromSuperview();
        return;
    }
    const std::string prefix = l.old->path + "/";
    // update() erases components that are no longer in use soon after this, so shared copies are
    // kept here for the last expansion and the fade.
    for (const auto& [path, entry] : previousComponents)
        if (path == l.old->path || path.starts_with(prefix)) l.components[path] = entry.second;

    // Its last state: what changed in it in this transaction is drawn as it fades.
    LeavingContext context(*this, l.components);
    ElementTree tree(context);
    auto last = tree.expand(View(l.old->node), l.old->path, l.old->env, l.old->parentAxis);
    // The old frame serves both as the proposal and as the place, so the contents may change while
    // the element itself stays where it was.
    tree.sizeThatFits(*last, {l.old->frame.size.width, l.old->frame.size.height});
    tree.place(*last, l.old->frame, l.parentOrigin);
    // reconcile works on slots_, so the leaving slots are lent to it for one call. The new tree
    // may already have views at the same paths, and these must not be touched.
    std::swap(slots_, l.slots);
    // Saved and put back because reconcile records the leaving element's values, which the next
    // render would otherwise take for those of the new tree.
    const auto values = animationValues_;
    reconcile(*last, animation, previousAnimationValues, false);
    animationValues_ = values;
    std::swap(slots_, l.slots);
    // The views it showed stay where they were; the parent has moved on.
    if (view->superview() && l.slots[l.old->path].view != view) view->removeFromSuperview();

    Animation fade = animation;
    fade.repeatsForever = fade.autoreverses = false;
    animateViews(fade, [&] { view->setAlpha(0); });
    const uint64_t id = nextLeaving_++;
    leaving_.emplace(id, std::move(l));
    std::weak_ptr<HostingController> weak = std::static_pointer_cast<HostingController>(shared_from_this());
    // Each fade has its own id, so several can overlap and later renders do not cut them short.
    // The block finds its entry by id and takes the view away before letting the slots and
    // components go.
    DispatchQueue::main()->after(fade.duration, [weak, id] {
        auto self = weak.lock();
        if (!self) return;
        auto it = self->leaving_.find(id);
        if (it == self->leaving_.end()) return;
        auto gone = it->second.slots.find(it->second.old->path);
        if (gone != it->second.slots.end() && gone->second.view) gone->second.view->removeFromSuperview();
        self->leaving_.erase(it);
    });
}

// Performs one render from expansion to presentations. A call made while a render is under way is
// put off to the queue, since changing views here can lead back into this method.
void HostingController::update() {
    if (rendering_) {
        setNeedsUpdate();
        return;
    }
    rendering_ = true;
    // The pending state is taken over and cleared before the work starts, so whatever is
    // invalidated during the render is scheduled for the next one.
    updateScheduled_ = false;
    const std::optional<Animation> animation = pendingAnimation_;
    pendingAnimation_.reset();
    statePending_ = false;
    componentAnimations_ = std::move(pendingComponentAnimations_);
    pendingComponentAnimations_.clear();
    childAnimations_.clear();
    auto host = view();
    seenComponents_.clear();
    // Components of places that go away still draw their last state as they leave.
    auto previousComponents = components_;

    ElementTree tree(*this);
    auto root = tree.expand(root_, "", Environment{});
    const CGRect bounds = host->bounds();
    const CGRect area = UIEdgeInsetsInsetRect(bounds, host->window() ? host->safeAreaInsets() : UIEdgeInsetsZero);
    const CGPoint origin = host->window() ? host->convertPointToView({0, 0}, nullptr) : CGPoint{0, 0};
    // The root takes what it needs of the safe area, centred in it.
    CGSize rootSize = tree.sizeThatFits(*root, {area.size.width, area.size.height});
    // Content larger than the safe area is held to it. In an area of 390 x 700, a root of 200 x
    // 100 is placed 95 from the left and 300 from the top of the area.
    rootSize.width = std::min(rootSize.width, area.size.width);
    rootSize.height = std::min(rootSize.height, area.size.height);
    tree.place(*root,
               CGRectMake(area.origin.x + (area.size.width - rootSize.width) / 2,
                          area.origin.y + (area.size.height - rootSize.height) / 2, rootSize.width, rootSize.height),
               origin);
    // Recorded before any subview changes, so that viewDidLayoutSubviews finds the size already
    // dealt with.
    lastSize_ = bounds.size;

    std::vector<Element*> elements;
    collect(*root, elements);
    std::set<std::string> paths;
    std::map<std::string, const Element*> byPath;
    for (auto* e : elements) {
        paths.insert(e->path);
        byPath[e->path] = e;
    }

    // Moved out so that reconcile fills a new map holding just the places that still exist. This
    // has to come before noteAnimations, which compares with the old values.
    auto previousAnimationValues = std::move(animationValues_);
    animationValues_.clear();
    noteAnimations(*root, animation, previousAnimationValues);

    // Views of places that went away, or that a view of another kind takes, under an animation:
    // they leave with their slots, so that what takes their place is made anew beside them.
    // Without one they go at once, and views below them that keep their place are reused.
    std::vector<Leaving> leaving;
    if (tree_) findLeaving(tree_, origin, byPath, leaving);
    // What is erased here goes without a fade: the root, which has no place above it, and elements
    // whose parent place has no animation or is gone itself.
    std::erase_if(leaving, [&](Leaving& l) {
        auto parent = childAnimations_.find(parentPath(l.old->path));
        if (l.old->path.empty() || parent == childAnimations_.end() || !parent->second) return true;
        l.animation = *parent->second;
        return false;
    });
    for (auto& l : leaving) {
        // The closing slash keeps siblings apart: "a/1/" matches "a/1/0" but not "a/10".
        const std::string prefix = l.old->path + "/";
        for (auto it = slots_.begin(); it != slots_.end();) {
            if (it->first == l.old->path || it->first.starts_with(prefix)) {
                // The iterator steps on before the extraction, which takes its node out of the
                // map.
                l.slots.insert(slots_.extract(it++));
            } else {
                ++it;
            }
        }
    }
    // The slots still here belong to the new tree or to places going without a fade; the latter
    // lose their views now.
    for (auto it = slots_.begin(); it != slots_.end();) {
        if (!paths.count(it->first)) {
            if (it->second.view) it->second.view->removeFromSuperview();
            it = slots_.erase(it);
        } else {
            ++it;
        }
    }
    auto rootView = reconcile(*root, animation, previousAnimationValues, false);
    if (rootView->superview() != host) host->addSubview(rootView);
    for (auto& l : leaving) letLeave(std::move(l), previousAnimationValues, previousComponents);
    previousComponents.clear();
    tree_ = root;
    lastAnimation_ = animation;
    renderCount_++;

    // Runs after the leaving elements have taken their copies. A place that comes back later
    // starts with a new component, and an image there loads again.
    for (auto it = components_.begin(); it != components_.end();)
        it = seenComponents_.count(it->first) ? std::next(it) : components_.erase(it);
    for (auto it = images_.begin(); it != images_.end();) it = paths.count(it->first) ? std::next(it) : images_.erase(it);

    // Detents and the status bar, from the first element that asks.
    detents_.clear();
    statusBarHidden_ = false;
    for (auto* e : elements) {
        if (detents_.empty() && !e->node->attrs.presentationDetents.empty()) detents_ = e->node->attrs.presentationDetents;
        if (e->node->attrs.statusBarHidden) {
            statusBarHidden_ = *e->node->attrs.statusBarHidden;
            break;
        }
    }

    // Appearance, tasks and changes.
    std::vector<std::function<void()>> actions;
    std::set<std::string> nowAppeared;
    // Only elements with an appearance, disappearance or task handler are tracked, so one that
    // first gets such a handler in a later render counts as appearing then.
    for (auto* e : elements) {
        const Attributes& a = e->node->attrs;
        if (a.onAppear.empty() && a.tasks.empty() && a.onDisappear.empty()) continue;
        nowAppeared.insert(e->path);
    }
    // Uses the handlers stored by the last render, as the elements that carried them are no longer
    // in the tree. They are queued ahead of the new elements' appearance actions.
    for (auto& [path, handlers] : disappearActions_)
        if (!nowAppeared.count(path))
            for (auto& f : handlers) actions.push_back(f);
    std::map<std::string, std::vector<std::function<void()>>> disappearActions;
    for (auto* e : elements)
        if (!e->node->attrs.onDisappear.empty()) disappearActions[e->path] = e->node->attrs.onDisappear;
    disappearActions_ = std::move(disappearActions);
    for (auto* e : elements) {
        const Attributes& a = e->node->attrs;
        if (!nowAppeared.count(e->path) || appeared_.count(e->path)) continue;
        for (auto& f : a.onAppear) actions.push_back(f);
        for (auto& [priority, task] : a.tasks) {
            auto t = task;
            // Queued rather than called, so a task starts on a later turn, after this render's
            // callbacks and presentations.
            actions.push_back([t] { DispatchQueue::main()->async(t); });
        }
    }
    std::map<std::string, std::vector<Value>> values;
    for (auto* e : elements) {
        const auto& watches = e->node->attrs.onChange;
        if (watches.empty()) continue;
        auto& now = values[e->path];
        auto before = changeValues_.find(e->path);
        // Watches are matched by their position in the element's list. A value seen for the first
        // time is only recorded; going from 1 to 2 runs the action with 2.
        for (size_t i = 0; i < watches.size(); ++i) {
            now.push_back(watches[i].value);
            if (before != changeValues_.end() && i < before->second.size() && before->second[i] != watches[i].value &&
                watches[i].action) {
                auto action = watches[i].action;
                auto value = watches[i].value;
                actions.push_back([action, value] { action(value); });
            }
        }
    }
    changeValues_ = std::move(values);
    appeared_ = std::move(nowAppeared);
    // Cleared before the callbacks run, so that a state change made in one of them can render at
    // once instead of being put off.
    rendering_ = false;
    // A callback may render again and replace tree_; the local root keeps this render's elements
    // alive meanwhile, and the count shows whether they are still current.
    const size_t rendered = renderCount_;
    for (auto& a : actions) a();
    // An action whose change had to be drawn at once has presented from the newer tree.
    if (renderCount_ == rendered) updatePresentations(elements);
}

// Climbs to the uppermost presented controller, so that an alert can go up over an open sheet. It
// stops below one that is being dismissed, which cannot present anything lasting.
std::shared_ptr<UIViewController> HostingController::topPresenter() {
    std::shared_ptr<UIViewController> top = sharedController();
    while (top->presentedViewController() && !top->presentedViewController()->isBeingDismissed())
        top = top->presentedViewController();
    return top;
}

// Allows one sheet and one alert at a time, each tied to its declaration by a key such as
// path#sheet0. A binding that turned false closes its own, and one that is true opens something
// only if none is up and the view is in a window. The seen flags reveal those whose declaration is
// gone.
void HostingController::updatePresentations(const std::vector<Element*>& elements) {
    bool sheetSeen = false, alertSeen = false;
    for (auto* e : elements) {
        const Attributes& a = e->node->attrs;
        for (size_t i = 0; i < a.sheets.size(); ++i) {
            const SheetSpec& spec = a.sheets[i];
            const std::string key = e->path + "#sheet" + std::to_string(i);
            const bool wanted = spec.isPresented.get();
            if (sheet_ && sheet_->key == key) {
                sheetSeen = true;
                if (wanted) {
                    // Refreshes the open sheet's content on each render, so it follows the state
                    // of the view that declares it.
                    if (spec.content) sheet_->host->setRootView(spec.content());
                } else {
                    // sheet_ is emptied before the dismissal starts, so code that runs because of
                    // it finds no active sheet.
                    auto active = std::move(*sheet_);
                    sheet_.reset();
                    auto onDismiss = active.onDismiss;
                    active.host->dismissViewControllerAnimated(true, [onDismiss] {
                        if (onDismiss) onDismiss();
                    });
                }
            } else if (wanted && !sheet_ && view()->window()) {
                auto child = std::make_shared<HostingController>(spec.content ? spec.content() : EmptyView());
                child->setModalPresentationStyle(UIModalPresentationStyle::PageSheet);
                child->view();
                // Rendered before it is presented, because the detents its content asks for are
                // known only after a render.
                child->update();
                if (!child->requestedDetents().empty())
                    child->sheetPresentationController()->setDetents(child->requestedDetents());
                auto presenter = topPresenter();
                presenter->presentViewController(child, true);
                // Recorded only if the presentation took effect; otherwise sheet_ stays empty and
                // a later render tries again while the binding is true.
                if (child->presentingViewController()) {
                    sheet_ = ActiveSheet{key, child, spec.isPresented, spec.onDismiss};
                    sheetSeen = true;
                }
            }
        }
        for (size_t i = 0; i < a.alerts.size(); ++i) {
            const AlertSpec& spec = a.alerts[i];
            const std::string key = e->path + "#alert" + std::to_string(i);
            const bool wanted = spec.isPresented.get();
            if (alert_ && alert_->key == key) {
                alertSeen = true;
                if (!wanted) {
                    auto active = std::move(*alert_);
                    alert_.reset();
                    // A tapped button may have begun the dismissal itself, so only an alert that
                    // is still up is dismissed here.
                    if (active.alert->presentingViewController() && !active.alert->isBeingDismissed())
                        active.alert->dismissViewControllerAnimated(false);
                }
            } else if (wanted && !alert_ && view()->window()) {
                auto alert = std::make_shared<UIAlertController>(spec.title, spec.message);
                auto binding = spec.isPresented;
                for (const auto& button : spec.buttons) {
                    auto action = button.action;
                    alert->addAction({button.title,
                                      button.cancel ? UIAlertActionStyle::Cancel
                                      : button.destructive ? UIAlertActionStyle::Destructive
                                                           : UIAlertActionStyle::Default,
                                      [binding, action] {
                                          // The binding is cleared before the button's action, so
                                          // an action that sets it to true again is not
                                          // overwritten.
                                          binding.set(false);
                                          if (action) action();
                                      }});
                }
                if (spec.buttons.empty()) alert->addAction({"OK", UIAlertActionStyle::Cancel, [binding] { binding.set(false); }});
                topPresenter()->presentViewController(alert, false);
                if (alert->presentingViewController()) {
                    alert_ = ActiveAlert{key, alert};
                    alertSeen = true;
                }
            }
        }
    }
    // A sheet whose place went away is dismissed with it.
    if (sheet_ && !sheetSeen) {
        auto active = std::move(*sheet_);
        sheet_.reset();
        active.host->dismissViewControllerAnimated(true, active.onDismiss);
    }
    if (alert_ && !alertSeen) {
        auto active = std::move(*alert_);
        alert_.reset();
        if (active.alert->presentingViewController()) active.alert->dismissViewControllerAnimated(false);
    }
}

// Returns the view of the first matching element, parents before children. Views that are fading
// out are not found, as their elements are no longer in tree_.
std::shared_ptr<UIView> HostingController::viewWithIdentifier(const std::string& id) const {
    if (!tree_) return nullptr;
    std::vector<Element*> all;
    const_cast<HostingController*>(this)->collect(*tree_, all);
    for (auto* e : all)
        if (e->node->attrs.accessibilityIdentifier == id) {
            auto it = slots_.find(e->path);
            if (it != slots_.end()) return it->second.view;
        }
    return nullptr;
}

// The result is in window coordinates while the view is in a window, and otherwise in those of the
// controller's view. It is empty when the identifier has no view.
std::optional<CGRect> HostingController::frameOfIdentifier(const std::string& id) const {
    auto v = viewWithIdentifier(id);
    if (!v) return std::nullopt;
    return v->convertRectToView(v->bounds(), v->window() ? nullptr : const_cast<HostingController*>(this)->view().get());
}

std::shared_ptr<HostingController> HostingController::presentedSheet() const {
    return sheet_ ? sheet_->host : nullptr;
}

std::shared_ptr<UIAlertController> HostingController::presentedAlert() const { return alert_ ? alert_->alert : nullptr; }

// Clears the sheet's binding and renders at once, so the dismissal has begun by the time this
// returns, unless a render is already under way and the new one is put off. Returns false when
// there is no sheet or no binding to clear.
bool HostingController::dismissPresentedSheet() {
    if (!sheet_ || !sheet_->binding) return false;
    sheet_->binding->set(false);
    update();
    return true;
}

}  // namespace platform::declarative
