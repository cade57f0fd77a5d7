/*
 * Shows its text through an inner label, sublabel_, whose displacement from homeLabelFrame_ is the
 * scroll. Getters such as text() read the inner label, while the mirrored setters write both it
 * and the UILabel base. Changes that can alter the text's size or motion go on to layoutAndScroll,
 * and pure appearance changes do not. commonSetup installs the inner label and the observers
 * through which view controllers and application state changes restart, labelize, animate or shut
 * down labels. A controller notification carries the controller's address, which each label
 * compares with that of its own nearest controller.
 */
#include "marquee/MarqueeLabel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui/animation/CAReplicatorLayer.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIGestureRecognizer.h"

using namespace platform;

// The fade is capped at half the width so that fades at both edges cannot overlap: a width of 100
// with a fadeLength of 80 gives 50. The inner label made here gives the mirrored getters and
// setters a valid target until commonSetup replaces it.
MarqueeLabel::MarqueeLabel(Token, CGRect frame, SpeedLimit speed, CGFloat fadeLength)
    : UILabel(frame), speed_(speed), fadeLength_(std::min(fadeLength, frame.size.width / 2)),
      sublabel_(std::make_shared<UILabel>()) {}

// The observer tokens leave the default centre with the label.
MarqueeLabel::~MarqueeLabel() = default;

// A replicator layer can draw repeated copies of its sublayers, so the text can appear more than
// once without a second inner label.
std::shared_ptr<CALayer> MarqueeLabel::makeLayer() const { return CAReplicatorLayer::layer(); }

// Installs a new inner label sized to the current bounds. Values given to the constructor's inner
// label are not carried over, so properties must be set after this call. The calls qualified with
// UILabel act on the outer label through the base versions, whatever this class overrides.
void MarqueeLabel::commonSetup() {
    sublabel_ = std::make_shared<UILabel>(bounds());
    sublabel_->setTag(kMarqueeSublabelTag);
    addSubview(sublabel_);
    UILabel::setClipsToBounds(true);
    UILabel::setNumberOfLines(1);

    auto center = NotificationCenter::defaultCenter();
    // The handlers hold the label weakly, since a strong capture would let the notification centre
    // keep it alive. The lock below keeps it alive while a handler runs, and a label already gone
    // is skipped.
    std::weak_ptr<MarqueeLabel> weak = sharedLabel();
    auto observe = [&](const char* name, std::function<void(MarqueeLabel&, const Notification&)> handler) {
        observers_.push_back(center->addObserver(name, nullptr, nullptr, [weak, handler](const Notification& n) {
            if (auto self = weak.lock()) handler(*self, n);
        }));
    };
    observe(kMarqueeRestartNotification, [](MarqueeLabel& label, const Notification& n) {
        label.handleControllerNotification(n, [](MarqueeLabel& l) { l.restartLabel(); });
    });
    observe(kMarqueeLabelizeNotification, [](MarqueeLabel& label, const Notification& n) {
        label.handleControllerNotification(n, [](MarqueeLabel& l) { l.setLabelize(true); });
    });
    observe(kMarqueeAnimateNotification, [](MarqueeLabel& label, const Notification& n) {
        label.handleControllerNotification(n, [](MarqueeLabel& l) { l.setLabelize(false); });
    });
    // The application notifications name no controller, so they bypass
    // handleControllerNotification and reach each observing label, wherever it sits.
    observe(UIApplicationDidBecomeActiveNotification,
            [](MarqueeLabel& label, const Notification&) { label.restartLabel(); });
    observe(UIApplicationDidEnterBackgroundNotification,
            [](MarqueeLabel& label, const Notification&) { label.shutdownLabel(); });
}

// ---- Class operations.

Value MarqueeLabel::controllerValue(const UIViewController* controller) {
    // The address serves only as an identity to compare and is not turned back into a pointer. A
    // null controller gives 0, which matches no label, because a label without a controller drops
    // the notification before comparing.
    return Value(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(controller)));
}

namespace {
void postForController(const char* name, const std::shared_ptr<UIViewController>& controller) {
    Value::Dictionary info;
    info[kMarqueeControllerKey] = MarqueeLabel::controllerValue(controller.get());
    NotificationCenter::defaultCenter()->post(name, nullptr, std::move(info));
}
}  // namespace

void MarqueeLabel::postRestartForController(const std::shared_ptr<UIViewController>& controller) {
    postForController(kMarqueeRestartNotification, controller);
}
// Posts the same restart as controllerViewDidAppear, so a controller that forwards both events
// restarts its labels twice in one appearance.
void MarqueeLabel::controllerViewWillAppear(const std::shared_ptr<UIViewController>& controller) {
    postRestartForController(controller);
}
void MarqueeLabel::controllerViewDidAppear(const std::shared_ptr<UIViewController>& controller) {
    postRestartForController(controller);
}
void MarqueeLabel::postLabelizeForController(const std::shared_ptr<UIViewController>& controller) {
    postForController(kMarqueeLabelizeNotification, controller);
}
void MarqueeLabel::postAnimateForController(const std::shared_ptr<UIViewController>& controller) {
    postForController(kMarqueeAnimateNotification, controller);
}

// Climbs the responder chain from the view's next responder and returns the first controller met.
// Only views are crossed on the way: any other kind of responder ends the search with null, as
// does the end of the chain.
std::shared_ptr<UIViewController> MarqueeLabel::nearestViewController(const UIView& view) {
    std::shared_ptr<UIResponder> responder = view.nextResponder();
    while (responder) {
        if (auto controller = std::dynamic_pointer_cast<UIViewController>(responder)) return controller;
        if (!std::dynamic_pointer_cast<UIView>(responder)) return nullptr;
        responder = responder->nextResponder();
    }
    return nullptr;
}

// Runs the action only when the posted controller is the label's nearest one. A label inside a
// child controller therefore ignores a notification posted for the parent.
void MarqueeLabel::handleControllerNotification(const Notification& notification,
                                                const std::function<void(MarqueeLabel&)>& action) {
    auto entry = notification.userInfo.find(kMarqueeControllerKey);
    // controllerValue produces an unsigned integer, so an entry of any other type is dropped
    // before its value is read.
    if (entry == notification.userInfo.end() || entry->second.type() != Value::Type::UInt) return;
    auto controller = nearestViewController(*this);
    if (!controller) return;
    if (entry->second.unsignedIntegerValue() != controllerValue(controller.get()).unsignedIntegerValue()) return;
    action(*this);
}

// ---- Stored properties.

void MarqueeLabel::setType(MarqueeType type) {
    // Assigning the current value returns here, so repeated assignments cost no new layout;
    // several setters below follow the same pattern.
    if (type_ == type) return;
    type_ = type;
    layoutAndScroll(Hold::respect);
}

void MarqueeLabel::setLabelize(bool labelize) {
    if (labelize_ == labelize) return;
    labelize_ = labelize;
    layoutAndScroll(Hold::respect);
}

void MarqueeLabel::setHoldScrolling(bool hold) {
    // Only a change from true to false counts as a release. Turning the hold on merely stores the
    // flag here, and so does releasing it while the label is away on a pass, labelized or has
    // nothing to scroll.
    const bool released = holdScrolling_ && !hold;
    holdScrolling_ = hold;
    if (released && !awayOnAPass() && !labelize_ && needsScrolling()) layoutAndScroll(Hold::respect);
}

void MarqueeLabel::setForceScrolling(bool force) {
    if (forceScrolling_ == force) return;
    forceScrolling_ = force;
    // The new flag is already stored when needsScrolling() is asked, so the answer reflects it. A
    // label that is held, waits for a tap or is away on a pass keeps its present layout.
    if (!awayOnAPass() && !holdScrolling_ && !tapToScroll_ && needsScrolling()) layoutAndScroll(Hold::respect);
}

void MarqueeLabel::setTapToScroll(bool tapToScroll) {
    if (tapToScroll_ == tapToScroll) return;
    tapToScroll_ = tapToScroll;
    if (tapToScroll) {
        std::weak_ptr<MarqueeLabel> weak = sharedLabel();
        // The label owns the recogniser and the recogniser owns this closure, so a strong capture
        // would form a cycle and the label would never be freed.
        addGestureRecognizer(std::make_shared<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
            if (auto self = weak.lock()) self->labelWasTapped();
        }));
        // A UILabel starts with user interaction off, and without it the recogniser would receive
        // no touches.
        setUserInteractionEnabled(true);
    } else {
        if (!gestureRecognizers().empty()) {
            const auto first = gestureRecognizers().front();  // a copy: removal frees the list's entry
            removeGestureRecognizer(first);
        }
        setUserInteractionEnabled(false);
    }
}

void MarqueeLabel::setSpeed(SpeedLimit speed) {
    if (speed_ == speed) return;
    speed_ = speed;
    layoutAndScroll(Hold::respect);
}

void MarqueeLabel::setLeadingBuffer(CGFloat buffer) {
    if (leadingBuffer_ == buffer) return;
    leadingBuffer_ = buffer;
    layoutAndScroll(Hold::respect);
}

void MarqueeLabel::setTrailingBuffer(CGFloat buffer) {
    if (trailingBuffer_ == buffer) return;
    trailingBuffer_ = buffer;
    layoutAndScroll(Hold::respect);
}

void MarqueeLabel::setFadeLength(CGFloat length) {
    if (fadeLength_ == length) return;
    fadeLength_ = length;
    applyFadeMask(length, MaskChange::animated);
    layoutAndScroll(Hold::respect);
}

// ---- Derived state.

MarqueeLabel::CGFloat MarqueeLabel::passDuration() const {
    // A speed given as a duration is the answer itself. A rate is in points per second, and the
    // offset can be negative, hence the absolute value: an awayOffset_ of -200 at a rate of 50
    // takes 4 seconds.
    if (speed_.kind == SpeedLimit::Kind::duration) return speed_.value;
    // A rate of zero never scrolls (needsScrolling); keep the duration finite for callers.
    return speed_.value > 0 ? std::fabs(awayOffset_) / speed_.value : 0;
}

// A layer speed of zero stops the layer's clock and freezes its animations, so the pause is read
// from the layer itself and needs no separate flag.
bool MarqueeLabel::isPaused() const { return sublabelLayer().speed() == 0; }

bool MarqueeLabel::awayFromHome() const {
    // The presentation layer holds the position on screen in the middle of an animation, which the
    // model layer does not. Without one the label counts as at home.
    auto presentation = sublabelLayer().presentationLayer();
    if (!presentation) return false;
    // The layer's position is its centre, so home is the home frame's centre.
    return presentation->position().x != CGRectGetMidX(homeLabelFrame_);
}

// Distance from home as a share of the whole offset. With a home centre of 100, an awayOffset_ of
// -200 and a presented x of 50, the result is |-50 / -200| = 0.25. An offset of zero is answered
// before the division, and no presentation layer gives no value at all.
std::optional<MarqueeLabel::CGFloat> MarqueeLabel::scrollProgress() const {
    auto presentation = sublabelLayer().presentationLayer();
    if (!presentation) return std::nullopt;
    if (awayOffset_ == 0) return 0.0;
    return std::fabs((presentation->position().x - CGRectGetMidX(homeLabelFrame_)) / awayOffset_);
}

// ---- Size queries.

MarqueeLabel::CGSize MarqueeLabel::fittingSize(CGSize size, Buffers buffers) const {
    // The inner label measures the text alone and the leading buffer is added afterwards: text 80
    // wide with a leadingBuffer_ of 10 gives 90.
    CGSize fitting = sublabel_->sizeThatFits(size);
    if (buffers == Buffers::included) fitting.width += leadingBuffer_;
    return fitting;
}

MarqueeLabel::CGSize MarqueeLabel::intrinsicContentSize() const {
    CGSize size = sublabel_->intrinsicContentSize();
    size.width += leadingBuffer_;
    return size;
}

// Measures the text without a limit, so the width is what the text wants and not what the label
// offers, capped at kMarqueeMaximumTextWidth. The height is taken from the inner label's current
// bounds, not from the measurement.
MarqueeLabel::CGSize MarqueeLabel::measuredTextSize() const {
    const CGFloat greatest = std::numeric_limits<CGFloat>::max();
    const CGSize fitting = sublabel_->sizeThatFits({greatest, greatest});
    return {std::min(fitting.width, kMarqueeMaximumTextWidth), sublabel_->bounds().size.height};
}

// ---- Key-value access.

namespace {
// Each row ties a key to a getter and a setter of the label. valueForKey and setValueForKey share
// these tables, so one new row serves both, and a write by key has the same effects as calling the
// setter.
struct BoolKey {
    const char* key;
    bool (MarqueeLabel::*get)() const;
    void (MarqueeLabel::*set)(bool);
};
struct NumberKey {
    const char* key;
    platform::CGFloat (MarqueeLabel::*get)() const;
    void (MarqueeLabel::*set)(platform::CGFloat);
};
const BoolKey kBoolKeys[] = {
    {"labelize", &MarqueeLabel::labelize, &MarqueeLabel::setLabelize},
    {"holdScrolling", &MarqueeLabel::holdScrolling, &MarqueeLabel::setHoldScrolling},
    {"forceScrolling", &MarqueeLabel::forceScrolling, &MarqueeLabel::setForceScrolling},
    {"tapToScroll", &MarqueeLabel::tapToScroll, &MarqueeLabel::setTapToScroll},
};
const NumberKey kNumberKeys[] = {
    {"scrollDuration", &MarqueeLabel::scrollDuration, &MarqueeLabel::setScrollDuration},
    {"scrollRate", &MarqueeLabel::scrollRate, &MarqueeLabel::setScrollRate},
    {"leadingBuffer", &MarqueeLabel::leadingBuffer, &MarqueeLabel::setLeadingBuffer},
    {"trailingBuffer", &MarqueeLabel::trailingBuffer, &MarqueeLabel::setTrailingBuffer},
    {"fadeLength", &MarqueeLabel::fadeLength, &MarqueeLabel::setFadeLength},
    {"animationDelay", &MarqueeLabel::animationDelay, &MarqueeLabel::setAnimationDelay},
};
}  // namespace

Value MarqueeLabel::valueForKey(std::string_view key) const {
    for (const auto& k : kBoolKeys)
        if (key == k.key) return Value((this->*k.get)());
    for (const auto& k : kNumberKeys)
        if (key == k.key) return Value((this->*k.get)());
    return UILabel::valueForKey(key);
}

// A key found in the tables is settled here: a value of an unsuitable type is ignored and the key
// is not passed on to UILabel. Only unknown keys reach the base.
void MarqueeLabel::setValueForKey(std::string_view key, const Value& value) {
    for (const auto& k : kBoolKeys) {
        if (key != k.key) continue;
        if (value.isNumber()) (this->*k.set)(value.boolValue());
        return;
    }
    for (const auto& k : kNumberKeys) {
        if (key != k.key) continue;
        // NaN is unequal even to itself, so it would pass the setters' equality checks and spread
        // through the layout arithmetic; infinities are refused as well.
        if (value.isNumber() && std::isfinite(value.doubleValue())) (this->*k.set)(value.doubleValue());
        return;
    }
    UILabel::setValueForKey(key, value);
}

// ---- Interface loading.

void MarqueeLabel::copyLabelPropertiesToSublabel() {
    // The reads name UILabel explicitly because this class's own getters answer from sublabel_,
    // and would copy the inner label onto itself. An unset background becomes clear rather than
    // staying unset.
    sublabel_->setText(UILabel::text());
    sublabel_->setFont(UILabel::font());
    sublabel_->setTextColor(UILabel::textColor());
    sublabel_->setBackgroundColor(UILabel::backgroundColor().value_or(UIColor::clear()));
    sublabel_->setShadowColor(UILabel::shadowColor());
    sublabel_->setShadowOffset(UILabel::shadowOffset());
    for (const char* key : {"baselineAdjustment", "enabled", "highlighted", "highlightedTextColor", "minimumFontSize",
                            "shadowOffset", "textAlignment", "userInteractionEnabled", "adjustsFontSizeToFitWidth",
                            "minimumScaleFactor", "lineBreakMode", "numberOfLines", "contentMode"}) {
        sublabel_->setValueForKey(key, UILabel::valueForKey(key));
    }
}

// The nib's property values are in place by the time this is called, so the copy picks them up.
void MarqueeLabel::awakeFromNib() { copyLabelPropertiesToSublabel(); }

// ---- Mirrored properties.

std::optional<std::string> MarqueeLabel::text() const { return sublabel_->text(); }

// The inner label changes first because layoutAndScroll measures it. The base is updated last and
// from this->text(), since the parameter has been moved from by then.
void MarqueeLabel::setText(std::optional<std::string> text) {
    if (sublabel_->text() == text) return;
    sublabel_->setText(std::move(text));
    layoutAndScroll(Hold::respect);
    UILabel::setText(this->text());
}

std::optional<NSAttributedString> MarqueeLabel::attributedText() const { return sublabel_->attributedText(); }

void MarqueeLabel::setAttributedText(std::optional<NSAttributedString> text) {
    if (sublabel_->attributedText() == text) return;
    sublabel_->setAttributedText(std::move(text));
    layoutAndScroll(Hold::respect);
    UILabel::setAttributedText(attributedText());
}

std::optional<UIFont> MarqueeLabel::font() const { return sublabel_->font(); }

// A font changes the text's width, so a new layout is needed. The parameter is copied, not moved,
// because both labels receive it.
void MarqueeLabel::setFont(std::optional<UIFont> font) {
    if (sublabel_->font() == font) return;
    sublabel_->setFont(font);
    UILabel::setFont(font);
    layoutAndScroll(Hold::respect);
}

std::optional<UIColor> MarqueeLabel::textColor() const { return sublabel_->textColor(); }
// Colours leave the text's size alone, so this setter and the similar ones below write both labels
// without a layout.
void MarqueeLabel::setTextColor(std::optional<UIColor> color) {
    sublabel_->setTextColor(color);
    UILabel::setTextColor(color);
}

std::optional<UIColor> MarqueeLabel::backgroundColor() const { return sublabel_->backgroundColor(); }
void MarqueeLabel::setBackgroundColor(std::optional<UIColor> color) {
    sublabel_->setBackgroundColor(color);
    UILabel::setBackgroundColor(color);
}

std::optional<UIColor> MarqueeLabel::shadowColor() const { return sublabel_->shadowColor(); }
void MarqueeLabel::setShadowColor(std::optional<UIColor> color) {
    sublabel_->setShadowColor(color);
    UILabel::setShadowColor(color);
}

std::optional<UIColor> MarqueeLabel::highlightedTextColor() const { return sublabel_->highlightedTextColor(); }
void MarqueeLabel::setHighlightedTextColor(std::optional<UIColor> color) {
    sublabel_->setHighlightedTextColor(color);
    UILabel::setHighlightedTextColor(color);
}

// The inner label's tint is always a copy of ours, or unset and then inherited from us, so our
// resolved tint is its resolved tint; reading it through the inner label would come back here.
UIColor MarqueeLabel::tintColor() const { return UILabel::tintColor(); }
void MarqueeLabel::setTintColor(std::optional<UIColor> color) {
    sublabel_->setTintColor(color);
    UILabel::setTintColor(color);
}

MarqueeLabel::CGSize MarqueeLabel::shadowOffset() const { return sublabel_->shadowOffset(); }
void MarqueeLabel::setShadowOffset(CGSize offset) {
    sublabel_->setShadowOffset(offset);
    UILabel::setShadowOffset(offset);
}

UIBaselineAdjustment MarqueeLabel::baselineAdjustment() const { return sublabel_->baselineAdjustment(); }
void MarqueeLabel::setBaselineAdjustment(UIBaselineAdjustment adjustment) {
    sublabel_->setBaselineAdjustment(adjustment);
    UILabel::setBaselineAdjustment(adjustment);
}

bool MarqueeLabel::isHighlighted() const { return sublabel_->isHighlighted(); }
void MarqueeLabel::setHighlighted(bool highlighted) {
    sublabel_->setHighlighted(highlighted);
    UILabel::setHighlighted(highlighted);
}

bool MarqueeLabel::isEnabled() const { return sublabel_->isEnabled(); }
void MarqueeLabel::setEnabled(bool enabled) {
    sublabel_->setEnabled(enabled);
    UILabel::setEnabled(enabled);
}

void MarqueeLabel::setContentMode(UIViewContentMode mode) {
    UILabel::setContentMode(mode);
    sublabel_->setContentMode(mode);
}

void MarqueeLabel::setIsAccessibilityElement(bool value) {
    UILabel::setIsAccessibilityElement(value);
    // The inner label gets what the getter reports after the base call, not the raw argument.
    sublabel_->setIsAccessibilityElement(isAccessibilityElement());
}

// The category bounds how far the font may scale, so a new limit can change the text's width and
// calls for a layout. An empty optional is compared and passed on like any other value.
void MarqueeLabel::setMinimumContentSizeCategory(std::optional<std::string> category) {
    if (sublabel_->minimumContentSizeCategory() == category) return;
    sublabel_->setMinimumContentSizeCategory(category);
    UILabel::setMinimumContentSizeCategory(category);
    layoutAndScroll(Hold::respect);
}

void MarqueeLabel::setMaximumContentSizeCategory(std::optional<std::string> category) {
    if (sublabel_->maximumContentSizeCategory() == category) return;
    sublabel_->setMaximumContentSizeCategory(category);
    UILabel::setMaximumContentSizeCategory(category);
    layoutAndScroll(Hold::respect);
}

bool MarqueeLabel::adjustsFontForContentSizeCategory() const { return sublabel_->adjustsFontForContentSizeCategory(); }
// Turning this on or off can change the font size in use, so both labels are updated before the
// text is laid out again.
void MarqueeLabel::setAdjustsFontForContentSizeCategory(bool value) {
    if (sublabel_->adjustsFontForContentSizeCategory() == value) return;
    sublabel_->setAdjustsFontForContentSizeCategory(value);
    UILabel::setAdjustsFontForContentSizeCategory(value);
    layoutAndScroll(Hold::respect);
}

// An inner label without its own tint inherits ours, so it must hear of the change too, after the
// base has handled it.
void MarqueeLabel::tintColorDidChange() {
    UILabel::tintColorDidChange();
    sublabel_->tintColorDidChange();
}
