#pragma once
// MarqueeLabel: a one-line label that moves its text sideways in repeated passes when the text
// is wider than the label (or when scrolling is forced), and can fade its edges through a
// gradient mask. The text is drawn by an inner label, `sublabel`, which this label owns, places
// and animates; the label itself keeps the whole UILabel surface, hands text attributes on to
// the inner label and draws no text of its own.
//
// Contract:
//  - Create labels with create() (or create<Subclass>()): the common set-up needs the label's
//    shared pointer, so a constructor alone gives no usable label.
//  - Storing a property never starts a pass by itself; a relayout does (layoutAndScroll with
//    Hold::respect): from the setters that lay out again, from layoutSubviews, from moving into
//    a window and from the control operations. A relayout first stops any pass and returns the
//    text home; there is never more than one pass.
//  - Relayouts and passes need a view hierarchy: they do nothing while the label has no
//    superview or no window, or while its nearest view controller has not loaded its view.
//    Every operation is safe on a label that is not in a window.
//  - The pass loop is driven by the scroll animation's stop callback (Core Animation on
//    platform::Clock), never by a timer; the completion closure holds the label weakly, so a
//    label freed during a pass ends the loop.
//  - The label observes, on the default notification centre, the three controller
//    notifications (their "controller" user-info entry names a view controller, see
//    postRestartForController) and the application's did-become-active (restart) and
//    did-enter-background (shut down) notifications, until it is destroyed.
// Main thread only; notification handlers run on the posting thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "marquee/EdgeFade.h"
#include "marquee/FadeStep.h"
#include "marquee/MarqueeStep.h"
#include "marquee/MarqueeType.h"
#include "marquee/ScrollStep.h"
#include "marquee/SpeedLimit.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/animation/CAAnimation.h"
#include "platform/ui/animation/CAGradientLayer.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIViewController.h"

// Notification names and keys, posted on and observed through the default centre.
inline constexpr const char* kMarqueeRestartNotification = "MLViewControllerRestart";
inline constexpr const char* kMarqueeLabelizeNotification = "MLShouldLabelize";
inline constexpr const char* kMarqueeAnimateNotification = "MLShouldAnimate";
// Marks the scroll animation (never posted).
inline constexpr const char* kMarqueeAnimationCompletionKey = "MLAnimationCompletion";
inline constexpr const char* kMarqueeControllerKey = "controller";
inline constexpr long kMarqueeSublabelTag = 700;
// Measured text wider than this is treated as exactly this wide.
inline constexpr platform::CGFloat kMarqueeMaximumTextWidth = 5461.0;

class MarqueeLabel : public platform::UILabel, public platform::CAAnimationDelegate {
public:
    using MarqueeType = ::MarqueeType;
    using SpeedLimit = ::SpeedLimit;
    using CGFloat = platform::CGFloat;
    using CGRect = platform::CGRect;
    using CGSize = platform::CGSize;
    using CGPoint = platform::CGPoint;

    // Whether a relayout may start a pass while holdScrolling is set.
    enum class Hold { respect, ignore };
    enum class MaskChange { immediate, animated };
    enum class Buffers { excluded, included };

    // Lets only create() construct labels (and subclasses, which take it in their constructor).
    class Token {
        friend class MarqueeLabel;
        Token() = default;
    };

    // Duration 7.0 s and no fade: the plain label with a frame.
    static std::shared_ptr<MarqueeLabel> create(CGRect frame) { return create<MarqueeLabel>(frame); }
    static std::shared_ptr<MarqueeLabel> createWithRate(CGRect frame, CGFloat rate, CGFloat fadeLength) {
        return create<MarqueeLabel>(frame, SpeedLimit::rate(rate), fadeLength);
    }
    static std::shared_ptr<MarqueeLabel> createWithDuration(CGRect frame, CGFloat duration, CGFloat fadeLength) {
        return create<MarqueeLabel>(frame, SpeedLimit::duration(duration), fadeLength);
    }
    // A label of class T (constructed as T(Token, args...)), then the common set-up.
    template <typename T, typename... Args>
    static std::shared_ptr<T> create(Args&&... args) {
        auto label = std::make_shared<T>(Token{}, std::forward<Args>(args)...);
        label->commonSetup();
        return label;
    }

    // The fade length is limited to half the frame's width.
    MarqueeLabel(Token, CGRect frame, SpeedLimit speed = SpeedLimit::duration(7.0), CGFloat fadeLength = 0);
    ~MarqueeLabel() override;

    // ---- Class operations: act on every label whose nearest view controller is `controller`.
    static void postRestartForController(const std::shared_ptr<platform::UIViewController>& controller);
    // The same as postRestartForController, under the names of the moments callers use them.
    static void controllerViewWillAppear(const std::shared_ptr<platform::UIViewController>& controller);
    static void controllerViewDidAppear(const std::shared_ptr<platform::UIViewController>& controller);
    static void postLabelizeForController(const std::shared_ptr<platform::UIViewController>& controller);
    static void postAnimateForController(const std::shared_ptr<platform::UIViewController>& controller);
    // The value under "controller" that names `controller` (its identity, compared and never
    // dereferenced, as a notification's sender is).
    static platform::Value controllerValue(const platform::UIViewController* controller);

    // ---- Stored properties.
    MarqueeType type() const { return type_; }
    virtual void setType(MarqueeType type);
    // None: the built-in sequence of the type. Read at the next relayout.
    const std::optional<MarqueeSequence>& scrollSequence() const { return scrollSequence_; }
    virtual void setScrollSequence(std::optional<MarqueeSequence> sequence) { scrollSequence_ = std::move(sequence); }
    // Curve of the built-in sequences' movements. Read at the next relayout.
    platform::UIViewAnimationCurve animationCurve() const { return animationCurve_; }
    virtual void setAnimationCurve(platform::UIViewAnimationCurve curve) { animationCurve_ = curve; }
    // True makes the label a plain label that never scrolls.
    bool labelize() const { return labelize_; }
    virtual void setLabelize(bool labelize);
    // True stops a relayout from starting a pass and stops passes from repeating.
    bool holdScrolling() const { return holdScrolling_; }
    virtual void setHoldScrolling(bool hold);
    // True scrolls even text that fits.
    bool forceScrolling() const { return forceScrolling_; }
    virtual void setForceScrolling(bool force);
    // True attaches a tap recognizer that starts a pass, and stops passes from repeating.
    bool tapToScroll() const { return tapToScroll_; }
    virtual void setTapToScroll(bool tapToScroll);
    SpeedLimit speed() const { return speed_; }
    virtual void setSpeed(SpeedLimit speed);
    // The payload of a duration speed, else 0; setting makes the speed a duration.
    CGFloat scrollDuration() const { return speed_.kind == SpeedLimit::Kind::duration ? speed_.value : 0; }
    void setScrollDuration(CGFloat seconds) { setSpeed(SpeedLimit::duration(seconds)); }
    // The payload of a rate speed, else 0; setting makes the speed a rate.
    CGFloat scrollRate() const { return speed_.kind == SpeedLimit::Kind::rate ? speed_.value : 0; }
    void setScrollRate(CGFloat pointsPerSecond) { setSpeed(SpeedLimit::rate(pointsPerSecond)); }
    CGFloat leadingBuffer() const { return leadingBuffer_; }
    virtual void setLeadingBuffer(CGFloat buffer);
    CGFloat trailingBuffer() const { return trailingBuffer_; }
    virtual void setTrailingBuffer(CGFloat buffer);
    // Width of each faded edge; 0 means no mask. Not limited here (only by the initialiser).
    CGFloat fadeLength() const { return fadeLength_; }
    virtual void setFadeLength(CGFloat length);
    // Seconds the text rests at each end of a pass. Read at the next relayout.
    CGFloat animationDelay() const { return animationDelay_; }
    virtual void setAnimationDelay(CGFloat seconds) { animationDelay_ = seconds; }

    const std::shared_ptr<platform::UILabel>& sublabel() const { return sublabel_; }
    // Frame of the inner label at rest (integral), and the horizontal distance from there to the
    // far end of a pass (negative: leftwards; 0 when the text does not scroll).
    CGRect homeLabelFrame() const { return homeLabelFrame_; }
    CGFloat awayOffset() const { return awayOffset_; }
    const std::function<void(bool finished)>& scrollCompletionBlock() const { return scrollCompletionBlock_; }

    // ---- Derived state.
    // Seconds of one movement: the duration, or |awayOffset| / rate.
    CGFloat passDuration() const;
    // The inner label's layer is frozen (speed 0).
    virtual bool isPaused() const;
    // The text is displayed somewhere other than its home position.
    virtual bool awayFromHome() const;
    // How far along the away offset the displayed text is (0 at home, 1 away); none before
    // the inner label was first displayed.
    virtual std::optional<CGFloat> scrollProgress() const;

    // ---- Size queries.
    CGSize fittingSize(CGSize size, Buffers buffers) const;
    CGSize sizeThatFits(CGSize size) const override { return fittingSize(size, Buffers::included); }
    CGSize intrinsicContentSize() const override;
    // The text is drawn by the inner label and its copies only.
    bool drawsText() const override { return false; }
    // The text's one-line size (width limited to kMarqueeMaximumTextWidth) at the inner label's
    // current height.
    CGSize measuredTextSize() const;

    // ---- Engine.
    // The text must scroll: not labelized, forced or too wide, and a positive speed. With the
    // base label's adjustsFontSizeToFitWidth, the text is measured at the minimum scale and
    // the inner label's minimumScaleFactor is set to match (1 when it scrolls).
    bool needsScrolling();
    virtual void layoutAndScroll(Hold hold);
    // Removes the running animations; the completion closure is told (false) when a pass in
    // flight was cut short away from home, then cleared.
    void stopAndReturnHome();
    // Creates, updates or removes the fade mask.
    void applyFadeMask(CGFloat length, MaskChange change);
    struct ScrollAnimation {
        std::shared_ptr<platform::CAKeyframeAnimation> animation;
        CGFloat duration = 0;
    };
    ScrollAnimation makeScrollAnimation(const MarqueeSequence& sequence) const;
    std::shared_ptr<platform::CAKeyframeAnimation> makeFadeAnimation(const MarqueeSequence& sequence,
                                                                     CGFloat totalDuration) const;
    void startPass(const std::shared_ptr<platform::CAKeyframeAnimation>& scroll, CGFloat duration,
                   const std::shared_ptr<platform::CAKeyframeAnimation>& fade);
    // The built-in sequence of the current type, from the current speed, delay and curve (and,
    // for the continuous types, the fade time computed from them).
    MarqueeSequence builtInSequence() const;

    // ---- Control.
    // Stops, returns home with the resting mask, then starts a pass when the label needs
    // scrolling and neither taps nor a hold govern it.
    virtual void restartLabel();
    // Stops and returns home with the resting mask; stays there until laid out again.
    virtual void shutdownLabel();
    // Stops, returns home and forgets the layout (home frame null, away offset 0).
    void clearLayout();
    // Starts a pass now, also while holding, when the label needs scrolling and no pass is in
    // flight (a text resting where its ended pass left it starts again from home).
    void startScrollNow();
    void labelWasTapped();
    // Freezes the text (and the mask) where it is displayed; nothing when already paused or
    // when no scroll animation is attached.
    virtual void pauseLabel();
    // Resumes from where pauseLabel froze it; nothing when not paused.
    virtual void unpauseLabel();
    // A point in the label's coordinates as a point in the moving text's coordinates; the point
    // unchanged before the text was first displayed, none when it falls outside every copy.
    std::optional<CGPoint> textPoint(CGPoint labelPoint) const;

    // Hooks for subclasses: before each pass, and from each pass's completion.
    virtual void scrollWillBegin() {}
    virtual void scrollDidReturnHome(bool finished) {}

    // Hands values that were put into the base label over to the inner label.
    void copyLabelPropertiesToSublabel();
    void awakeFromNib();

    // ---- Mirrored UILabel and UIView properties (read from the inner label).
    std::optional<std::string> text() const override;
    void setText(std::optional<std::string> text) override;
    std::optional<platform::NSAttributedString> attributedText() const override;
    void setAttributedText(std::optional<platform::NSAttributedString> text) override;
    std::optional<platform::UIFont> font() const override;
    void setFont(std::optional<platform::UIFont> font) override;
    std::optional<platform::UIColor> textColor() const override;
    void setTextColor(std::optional<platform::UIColor> color) override;
    std::optional<platform::UIColor> backgroundColor() const override;
    void setBackgroundColor(std::optional<platform::UIColor> color) override;
    std::optional<platform::UIColor> shadowColor() const override;
    void setShadowColor(std::optional<platform::UIColor> color) override;
    std::optional<platform::UIColor> highlightedTextColor() const override;
    void setHighlightedTextColor(std::optional<platform::UIColor> color) override;
    platform::UIColor tintColor() const override;
    void setTintColor(std::optional<platform::UIColor> color) override;
    CGSize shadowOffset() const override;
    void setShadowOffset(CGSize offset) override;
    platform::UIBaselineAdjustment baselineAdjustment() const override;
    void setBaselineAdjustment(platform::UIBaselineAdjustment adjustment) override;
    bool isHighlighted() const override;
    void setHighlighted(bool highlighted) override;
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;
    // Always one line.
    long numberOfLines() const override { return UILabel::numberOfLines(); }
    void setNumberOfLines(long) override { UILabel::setNumberOfLines(1); }
    void setContentMode(platform::UIViewContentMode mode) override;
    void setIsAccessibilityElement(bool value) override;
    // Text size category limits: set on the inner label, then the base; a change lays out again.
    void setMinimumContentSizeCategory(std::optional<std::string> category) override;
    void setMaximumContentSizeCategory(std::optional<std::string> category) override;
    bool adjustsFontForContentSizeCategory() const override;
    void setAdjustsFontForContentSizeCategory(bool value) override;
    void tintColorDidChange() override;
    // The inner label carries the text, and so its baselines.
    std::shared_ptr<platform::UIView> viewForBaselineLayout() const { return sublabel_; }
    std::shared_ptr<platform::UIView> viewForLastBaselineLayout() const { return sublabel_; }

    // Key-value access adds the label's own settings: "labelize", "holdScrolling",
    // "forceScrolling", "tapToScroll" (booleans), "scrollDuration", "scrollRate",
    // "leadingBuffer", "trailingBuffer", "fadeLength", "animationDelay" (numbers). Writes go
    // through the setters; a value that is not a number is ignored.
    platform::Value valueForKey(std::string_view key) const override;
    void setValueForKey(std::string_view key, const platform::Value& value) override;

    // ---- View overrides.
    void layoutSubviews() override;
    void willMoveToWindow(platform::UIWindow* newWindow) override;
    void didMoveToWindow() override;

    // ---- Core Animation delegate.
    void animationDidStop(platform::CAAnimation& animation, bool finished) override;

    // The first view controller on the responder chain from `view`, if any.
    static std::shared_ptr<platform::UIViewController> nearestViewController(const platform::UIView& view);

protected:
    // The label's layer repeats the inner label's layer (copies for the continuous types).
    std::shared_ptr<platform::CALayer> makeLayer() const override;
    void commonSetup();

private:
    std::shared_ptr<MarqueeLabel> sharedLabel() { return std::static_pointer_cast<MarqueeLabel>(sharedView()); }
    // The hierarchy that relayouts and passes need.
    bool canAnimate() const;
    // The scroll animation is attached and has ended: a left or right text resting at the far
    // end, where its finished pass keeps it until the next pass replaces the animation.
    bool passHasEnded() const;
    // Away from home on a pass in flight; the far end of an ended pass is a place of rest.
    bool awayOnAPass() const { return awayFromHome() && !passHasEnded(); }
    CGFloat gap() const;
    // Resting or stopped: return home with the resting mask.
    void returnHomeWithRestingMask();
    void handleControllerNotification(const platform::Notification& notification,
                                      const std::function<void(MarqueeLabel&)>& action);
    std::shared_ptr<platform::CAGradientLayer> fadeMask() const;
    platform::CALayer& sublabelLayer() const { return *sublabel_->layer(); }

    MarqueeType type_ = MarqueeType::continuous;
    std::optional<MarqueeSequence> scrollSequence_;
    platform::UIViewAnimationCurve animationCurve_ = platform::UIViewAnimationCurve::Linear;
    bool labelize_ = false;
    bool holdScrolling_ = false;
    bool forceScrolling_ = false;
    bool tapToScroll_ = false;
    SpeedLimit speed_ = SpeedLimit::duration(7.0);
    CGFloat leadingBuffer_ = 0;
    CGFloat trailingBuffer_ = 0;
    CGFloat fadeLength_ = 0;
    CGFloat animationDelay_ = 1.0;
    std::shared_ptr<platform::UILabel> sublabel_;
    CGRect homeLabelFrame_ = platform::CGRectZero;
    CGFloat awayOffset_ = 0;
    std::function<void(bool finished)> scrollCompletionBlock_;
    std::vector<platform::NotificationCenter::ObserverToken> observers_;
};
