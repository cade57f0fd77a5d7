// The engine of MarqueeLabel: whether the text scrolls, where it rests, the keyframe animations
// of one pass, the fade mask, and the loop of passes driven by the scroll animation's stop.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "marquee/DurationFraction.h"
#include "marquee/GradientSetupAnimation.h"
#include "marquee/MarqueeLabel.h"
#include "platform/ui/animation/CAReplicatorLayer.h"
#include "platform/ui/animation/CATransaction.h"
#include "platform/ui/kit/UIScreen.h"

using namespace platform;

namespace {

// Added to one side of the width comparisons in needsScrolling, so that a rounding difference near
// zero does not decide whether the text is too wide.
constexpr double kEpsilon = DBL_EPSILON;
constexpr const char* kPositionKey = "position";
constexpr const char* kGradientKey = "gradient";
constexpr const char* kSetupFadeKey = "setupFade";
// More copies than this could never be told apart; it only bounds a near-zero text width.
constexpr double kMaximumCopies = 10000;

// A curve with no case of its own falls to linear, so callers get a timing function for whatever
// value is stored.
std::shared_ptr<CAMediaTimingFunction> timingFunction(UIViewAnimationCurve curve) {
    switch (curve) {
        case UIViewAnimationCurve::EaseInOut:
            return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
        case UIViewAnimationCurve::EaseIn: return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn);
        case UIViewAnimationCurve::EaseOut: return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut);
        default: return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear);
    }
}

// Rounded to single precision, as the platform stores key times and locations; values beyond
// its range (from extreme custom sequences or sizes) are limited to it first.
double singlePrecision(double value) {
    // NaN has to be caught first, because clamp would pass it through; the range limit then keeps
    // the narrowing to float from overflowing.
    if (std::isnan(value)) return 0;
    const double limit = std::numeric_limits<float>::max();
    return static_cast<double>(static_cast<float>(std::clamp(value, -limit, limit)));
}

// An empty time line (every step of zero length) puts every key at 0.
double keyTime(double time, double total) { return total > 0 ? singlePrecision(time / total) : 0; }

const ScrollStep* asScroll(const std::shared_ptr<const MarqueeStep>& step) {
    return dynamic_cast<const ScrollStep*>(step.get());
}
const FadeStep* asFade(const std::shared_ptr<const MarqueeStep>& step) {
    return dynamic_cast<const FadeStep*>(step.get());
}

}  // namespace

bool MarqueeLabel::needsScrolling() {
    // The inner label holds the text. With none, even forceScrolling_ starts nothing.
    const auto text = sublabel_->text();
    if (!text || text->empty()) return false;
    const CGFloat width = bounds().size.width;
    bool tooWide;
    if (!UILabel::adjustsFontSizeToFitWidth()) {
        const CGFloat greatest = std::numeric_limits<CGFloat>::max();
        const CGFloat textWidth = std::min(sublabel_->sizeThatFits({greatest, greatest}).width, kMarqueeMaximumTextWidth);
        // The leading buffer counts because the text starts behind it: with width 100, buffer 10
        // and text 95 wide, 100 < 105 and the label scrolls, although the text alone would fit.
        tooWide = (width + kEpsilon) < (textWidth + leadingBuffer_);
    } else {
        const NSAttributedString original = sublabel_->attributedText().value_or(NSAttributedString(*text));
        NSMutableAttributedString scaled(original);
        const double scale = UILabel::minimumScaleFactor();
        scaled.beginEditing();
        // The runs are read from the untouched original while the copy is edited, so no font is
        // scaled twice. A 20-point run at scale 0.5 is measured at 10 points. With a scale of 0
        // the size is rejected and the run keeps its full size.
        original.enumerateFontRuns({0, original.length()}, [&](const std::optional<UIFont>& font, NSRange range) {
            if (!font) return;
            const double smaller = font->pointSize() * scale;
            if (std::isfinite(smaller) && smaller > 0) scaled.setFont(font->fontWithSize(smaller), range);
        });
        scaled.endEditing();
        tooWide = width < std::ceil(scaled.size().width) + kEpsilon;
        // This query also changes the inner label: text that still does not fit at the minimum
        // scale goes back to factor 1, as it will move at full size instead of shrinking.
        // layoutAndScroll sets its own factor after asking.
        sublabel_->setMinimumScaleFactor(tooWide ? 1.0 : scale);
    }
    // Tested last, so the scale factor above is updated even for a labelized label. A speed value
    // of 0 or less rules out scrolling, forced or not.
    return !labelize_ && (forceScrolling_ || tooWide) && speed_.value > 0;
}

bool MarqueeLabel::canAnimate() const {
    if (!superview() || !window()) return false;
    auto controller = nearestViewController(*this);
    // A label with no view controller on its responder chain may animate; only a controller whose
    // view is not loaded yet holds it back.
    return !controller || controller->isViewLoaded();
}

// The largest of the three, not their sum: 10, 20 and 15 give a gap of 20. It therefore holds at
// least a whole faded edge between two copies of the text.
MarqueeLabel::CGFloat MarqueeLabel::gap() const { return std::max({leadingBuffer_, trailingBuffer_, fadeLength_}); }

std::shared_ptr<CAGradientLayer> MarqueeLabel::fadeMask() const {
    return std::dynamic_pointer_cast<CAGradientLayer>(layer()->mask());
}

void MarqueeLabel::layoutAndScroll(Hold hold) {
    if (!canAnimate()) return;
    const CGFloat textWidth = measuredTextSize().width;
    invalidateIntrinsicContentSize();
    // Must come before the geometry changes: it ends the old pass and drops its closure, so
    // nothing below runs against animations built for the old home frame and offset.
    stopAndReturnHome();

    const CGRect area = bounds();
    const CGFloat W = area.size.width, H = area.size.height;
    auto replicator = std::dynamic_pointer_cast<CAReplicatorLayer>(layer());

    if (!needsScrolling()) {
        // Label mode: the inner label takes the base label's text layout and stands still.
        sublabel_->setTextAlignment(UILabel::textAlignment());
        sublabel_->setLineBreakMode(UILabel::lineBreakMode());
        sublabel_->setAdjustsFontSizeToFitWidth(UILabel::adjustsFontSizeToFitWidth());
        sublabel_->setMinimumScaleFactor(UILabel::minimumScaleFactor());
        CGRect home;
        // For these two types the leading buffer is cut from the right edge: width 200 with buffer
        // 10 leaves x from 0 to 190. In the other branch it is kept free on the left.
        if (type_ == MarqueeType::continuousReverse || type_ == MarqueeType::rightLeft) {
            CGRectDivide(area, nullptr, &home, leadingBuffer_, CGRectMaxXEdge);
        } else {
            home = CGRectMake(leadingBuffer_, 0, W - leadingBuffer_, H);
        }
        homeLabelFrame_ = CGRectIntegral(home);
        awayOffset_ = 0;
        // Copies left over from an earlier continuous pass would otherwise still be drawn beside
        // the resting text.
        if (replicator) replicator->setInstanceCount(1);
        sublabel_->setFrame(homeLabelFrame_);
        layer()->setMask(nullptr);
        return;
    }

    // The text was found to need scrolling, so it is laid out at full size; shrinking it to fit
    // would work against the movement.
    sublabel_->setAdjustsFontSizeToFitWidth(false);
    sublabel_->setMinimumScaleFactor(0.0);
    switch (type_) {
        case MarqueeType::continuous:
            homeLabelFrame_ = CGRectIntegral(CGRectMake(leadingBuffer_, 0, textWidth, H));
            // The offset is one text width plus the gap. With text 300 wide and gap 20 it is -320,
            // and the next copy lies 320 to the right, so at the end of the pass that copy stands
            // exactly at home and the jump back to the start cannot be seen.
            awayOffset_ = -(homeLabelFrame_.size.width + gap());
            break;
        case MarqueeType::continuousReverse:
            homeLabelFrame_ = CGRectIntegral(CGRectMake(W - (textWidth + leadingBuffer_), 0, textWidth, H));
            awayOffset_ = homeLabelFrame_.size.width + gap();
            break;
        case MarqueeType::left:
        case MarqueeType::leftRight:
            homeLabelFrame_ = CGRectIntegral(CGRectMake(leadingBuffer_, 0, textWidth, H));
            // Stops the text with its trailing buffer clear of the right edge. Width 200, text
            // 300, buffers 10 and 20 give -130: the text's right end moves from 310 to 180. Text
            // that fits but is forced to scroll gets a positive offset and moves right: a text of
            // 100 gives 70.
            awayOffset_ = W - (textWidth + leadingBuffer_ + trailingBuffer_);
            sublabel_->setTextAlignment(NSTextAlignment::Left);
            break;
        case MarqueeType::right:
        case MarqueeType::rightLeft:
            homeLabelFrame_ = CGRectIntegral(CGRectMake(W - (textWidth + leadingBuffer_), 0, textWidth, H));
            // The mirror image of the left types. Width 200, text 300, leading 10 and trailing 20
            // put home at x -110 and the offset at 130, so the text's left end stops at 20.
            awayOffset_ = (textWidth + trailingBuffer_ + leadingBuffer_) - W;
            sublabel_->setTextAlignment(NSTextAlignment::Right);
            break;
    }

    sublabel_->setFrame(homeLabelFrame_);
    if (replicator) {
        if (marqueeTypeIsContinuous(type_)) {
            // Enough copies to fill the width behind the first; a text of no width needs none.
            const CGFloat copyWidth = textWidth + leadingBuffer_;
            // Width 200 with text 300 and no buffer needs ceil(0.67) + 1 = 2 copies; a forced text
            // of 50 needs 4 + 1 = 5. The extra one fills the space that opens as the first copy
            // moves out.
            const double copies = copyWidth > 0 ? std::min(std::ceil(W / copyWidth), kMaximumCopies) + 1 : 1;
            replicator->setInstanceCount(std::max(1L, static_cast<long>(copies)));
            // Each copy is shifted from the one before it by the away offset reversed, so copies
            // trail behind the movement in both directions.
            replicator->setInstanceTransform(CATransform3DMakeTranslation(-awayOffset_, 0, 0));
        } else {
            replicator->setInstanceCount(1);
        }
    }
    // Built only now, because the built-in sequence reads the home frame and away offset set
    // above, for the pass duration and the fade time.
    const MarqueeSequence sequence = scrollSequence_ ? *scrollSequence_ : builtInSequence();

    // Has to precede startPass, which looks for the mask and takes over the resting colours from
    // its set-up animation.
    applyFadeMask(fadeLength_, labelize_ ? MaskChange::immediate : MaskChange::animated);

    // Holding still leaves the text laid out at home with its mask; only the movement is left out.
    // startScrollNow passes Hold::ignore to get past this.
    if (hold == Hold::ignore || !holdScrolling_) {
        const ScrollAnimation scroll = makeScrollAnimation(sequence);
        auto fade = makeFadeAnimation(sequence, scroll.duration);
        startPass(scroll.animation, scroll.duration, fade);
    }
}

MarqueeSequence MarqueeLabel::builtInSequence() const {
    const CGFloat D = passDuration();
    const CGFloat A = animationDelay_;
    const auto C = animationCurve_;
    const auto linear = UIViewAnimationCurve::Linear;
    const EdgeFade both{EdgeFade::leading, EdgeFade::trailing};
    using Position = ScrollStep::Position;

    if (marqueeTypeIsContinuous(type_)) {
        // The fade starts once the text has moved by its own width.
        const CGFloat startFraction = awayOffset_ != 0 ? std::fabs(homeLabelFrame_.size.width / awayOffset_) : 0;
        const double f = durationFractionForPositionFraction(*timingFunction(C), startFraction, A + D);
        // f is the share of the movement's time at which the curve reaches that position. With D =
        // 7 and f = 0.9375 the fade time is 6.5625, so the second fade step below is -0.4375,
        // counted back from the end of the movement.
        const CGFloat fadeTime = f * D;
        return {
            ScrollStep::make(0, linear, Position::home(), EdgeFade::trailing),
            ScrollStep::make(A, linear, Position::home(), EdgeFade::trailing),
            FadeStep::make(0.2, linear, both),
            FadeStep::make(fadeTime - D, linear, both),
            ScrollStep::make(D, C, Position::away(), EdgeFade::trailing),
        };
    }
    // Rest, move, rest: with A = 1 and D = 7 this lasts 9 seconds. The first step has length 0 and
    // only supplies the starting key. The two fades give each edge 0.2 seconds to change after the
    // text sets off and before it arrives.
    MarqueeSequence sequence = {
        ScrollStep::make(0, linear, Position::home(), EdgeFade::trailing),
        ScrollStep::make(A, linear, Position::home(), EdgeFade::trailing),
        FadeStep::make(0.2, linear, both),
        FadeStep::make(-0.2, linear, both),
        ScrollStep::make(D, C, Position::away(), EdgeFade::leading),
        ScrollStep::make(A, linear, Position::away(), EdgeFade::leading),
    };
    // Only the types that travel back add a second movement, which makes the example 16 seconds
    // long and ends it at home. The others end at the far end.
    if (type_ == MarqueeType::leftRight || type_ == MarqueeType::rightLeft) {
        sequence.push_back(FadeStep::make(0.2, linear, both));
        sequence.push_back(FadeStep::make(-0.2, linear, both));
        sequence.push_back(ScrollStep::make(D, C, Position::home(), EdgeFade::trailing));
    }
    return sequence;
}

MarqueeLabel::ScrollAnimation MarqueeLabel::makeScrollAnimation(const MarqueeSequence& sequence) const {
    // The layer's resting position, not the displayed one. The keyframes are absolute points built
    // on it, so the inner label's frame must be set before this is called.
    const CGPoint origin = sublabelLayer().position();
    std::vector<const ScrollStep*> steps;
    CGFloat total = 0;
    for (const auto& step : sequence) {
        if (const ScrollStep* scroll = asScroll(step)) {
            steps.push_back(scroll);
            total += scroll->timeStep();
        }
    }

    std::vector<double> keyTimes;
    std::vector<CAValue> values;
    std::vector<std::shared_ptr<CAMediaTimingFunction>> functions;
    CGFloat running = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const ScrollStep& step = *steps[i];
        running += step.timeStep();
        // Each key marks the end of its step. Steps of 0, 1, 7 and 1 seconds give running times 0,
        // 1, 8 and 9, and so keys 0, 0.111, 0.889 and 1.
        keyTimes.push_back(keyTime(running, total));
        CGFloat x = origin.x;
        switch (step.position().kind) {
            case ScrollStep::Position::Kind::home: break;
            case ScrollStep::Position::Kind::away: x += awayOffset_; break;
            case ScrollStep::Position::Kind::partial: x += awayOffset_ * step.position().fraction; break;
        }
        values.push_back(CGPoint{x, origin.y});
        // A timing function belongs to the stretch between two keys, so there is one fewer than
        // there are keys, and the first step's curve goes unused.
        if (i > 0) functions.push_back(timingFunction(step.timingFunction()));
    }

    auto animation = CAKeyframeAnimation::animationWithKeyPath(kPositionKey);
    animation->setKeyTimes(std::move(keyTimes));
    animation->setValues(std::move(values));
    animation->setTimingFunctions(std::move(functions));
    animation->setDuration(total);
    return {animation, total};
}

std::shared_ptr<CAKeyframeAnimation> MarqueeLabel::makeFadeAnimation(const MarqueeSequence& sequence,
                                                                     CGFloat totalDuration) const {
    std::vector<double> keyTimes;
    std::vector<CAValue> values;
    std::vector<std::shared_ptr<CAMediaTimingFunction>> functions;
    const bool startsLeft = marqueeTypeStartsLeft(type_);
    // Only scroll steps move this clock; fade steps set keys relative to it. For the continuous
    // example with A = 1, D = 7 and a fade of -0.4375 the keys fall at 0, 1, 1.2, 7.5625 and 8
    // seconds, which become 0, 0.125, 0.15, 0.945 and 1.
    CGFloat running = 0;
    for (size_t i = 0; i < sequence.size(); ++i) {
        const auto& step = sequence[i];
        CGFloat time;
        if (const ScrollStep* scroll = asScroll(step)) {
            time = running + scroll->timeStep();
            running = time;
        } else if (const FadeStep* fade = asFade(step)) {
            // A fade that opens the sequence has no scroll step to count from, whatever its sign.
            if (i == 0) continue;
            if (fade->timeStep() >= 0) {
                // Counts from the scroll step just before it.
                if (!asScroll(sequence[i - 1])) continue;
                time = running + fade->timeStep();
            } else {
                // Counts back from the end of the scroll step just after it.
                if (i + 1 >= sequence.size() || !asScroll(sequence[i + 1])) continue;
                time = running + sequence[i + 1]->timeStep() + fade->timeStep();
            }
        } else {
            continue;
        }
        const EdgeFade fades = step->edgeFades();
        // The mask shows the text where it is black and hides it where it is clear, so a faded
        // edge ends in clear.
        const CGColor leading = fades.contains(EdgeFade::leading) ? CGColor::clear() : CGColor::black();
        const CGColor trailing = fades.contains(EdgeFade::trailing) ? CGColor::clear() : CGColor::black();
        // The four colours run from left to right. For types that start on the right the leading
        // edge is the right one, so the outer two change places.
        values.push_back(startsLeft ? std::vector<CGColor>{leading, CGColor::black(), CGColor::black(), trailing}
                                    : std::vector<CGColor>{trailing, CGColor::black(), CGColor::black(), leading});
        keyTimes.push_back(keyTime(time, totalDuration));
        // Tests the keys kept so far rather than the index, since skipped steps add no key and
        // must not add a timing function either.
        if (values.size() > 1) functions.push_back(timingFunction(step->timingFunction()));
    }

    auto animation = CAKeyframeAnimation::animationWithKeyPath("colors");
    animation->setValues(std::move(values));
    animation->setKeyTimes(std::move(keyTimes));
    animation->setTimingFunctions(std::move(functions));
    // The fade runs over the whole pass, like the scroll animation it accompanies.
    animation->setDuration(totalDuration);
    return animation;
}

void MarqueeLabel::applyFadeMask(CGFloat length, MaskChange change) {
    auto mask = fadeMask();
    // Running or held animations would cover the colours set below, so they go first.
    if (mask) mask->removeAllAnimations();
    if (length <= 0) {
        layer()->setMask(nullptr);
        return;
    }

    CATransaction::begin();
    // Changing a layer's properties normally animates them implicitly; without this the mask would
    // slide and stretch to its new place.
    CATransaction::setDisableActions(true);
    if (!mask) {
        mask = CAGradientLayer::layer();
        mask->setShouldRasterize(true);
        mask->setRasterizationScale(UIScreen::mainScreen()->scale());
        mask->setStartPoint({0.0, 0.5});
        mask->setEndPoint({1.0, 0.5});
    }
    const CGRect area = layer()->bounds();
    // Recomputed every time, so that a new fade length takes effect at unchanged bounds; a
    // label of no width has no faded edges to place.
    if (area.size.width > 0) {
        // Locations are shares of the width: a fade of 20 on a width of 200 gives 0, 0.1, 0.9 and
        // 1.
        const double share = length / area.size.width;
        mask->setLocations({0.0, singlePrecision(share), singlePrecision(1.0 - share), 1.0});
    } else {
        mask->setLocations({});
    }
    mask->setBounds(area);
    mask->setPosition({CGRectGetMidX(area), CGRectGetMidY(area)});
    layer()->setMask(mask);

    // Text that stands still gets black at both ends, so the mask stays attached but hides
    // nothing.
    const CGColor edge = needsScrolling() ? CGColor::clear() : CGColor::black();
    const CGColor black = CGColor::black();
    const std::vector<CGColor> resting = (type_ == MarqueeType::rightLeft || type_ == MarqueeType::continuousReverse)
                                             ? std::vector<CGColor>{edge, black, black, black}
                                             : std::vector<CGColor>{black, black, black, edge};
    if (change == MaskChange::animated) {
        // Committed before the animation is added, so that the ban on implicit actions covers only
        // the mask's geometry.
        CATransaction::commit();
        auto setup = GradientSetupAnimation::animationWithKeyPath("colors");
        setup->setFromValue(mask->colors());
        setup->setToValue(resting);
        setup->setFillMode(kCAFillModeForwards);
        // The resting colours are not yet the mask's own colours, so the finished animation is
        // kept in place to show them until animationDidStop or startPass copies them over and
        // removes it.
        setup->setRemovedOnCompletion(false);
        setup->setDelegate(sharedLabel());
        mask->addAnimation(setup, kSetupFadeKey);
    } else {
        mask->setColors(resting);
        CATransaction::commit();
    }
}

void MarqueeLabel::startPass(const std::shared_ptr<CAKeyframeAnimation>& scroll, CGFloat duration,
                             const std::shared_ptr<CAKeyframeAnimation>& fade) {
    // Checked again here because the completion closure also calls this directly, with no relayout
    // in between.
    if (!canAnimate() || !scroll) return;
    scrollWillBegin();

    CATransaction::begin();
    CATransaction::setAnimationDuration(duration);

    std::shared_ptr<CAKeyframeAnimation> keptFade;
    auto mask = fadeMask();
    if (fadeLength_ > 0 && mask) {
        if (auto setup = std::dynamic_pointer_cast<CABasicAnimation>(mask->animationForKey(kSetupFadeKey))) {
            // If the pass begins before the set-up fade has ended, its end colours are stored
            // first; removing it alone would uncover the colours the mask had before.
            if (auto* colors = std::get_if<std::vector<CGColor>>(&setup->toValue())) mask->setColors(*colors);
        }
        mask->removeAnimationForKey(kSetupFadeKey);
        if (fade) {
            mask->addAnimation(fade, kGradientKey);
            // Stays null when there is no mask or no fade length, and the passes that repeat this
            // one then carry no fade either.
            keptFade = fade;
        }
    }

    std::weak_ptr<MarqueeLabel> weak = sharedLabel();
    // Repeats reuse the same animations, so a changed sequence, curve or delay takes effect only
    // when a relayout builds new ones.
    scrollCompletionBlock_ = [weak, scroll, duration, keptFade](bool finished) {
        auto self = weak.lock();
        if (!self) return;
        self->scrollDidReturnHome(finished);
        if (!self->window()) return;
        // A pass that a relayout started meanwhile owns the position. A finished animation that
        // stays applied (left, right) only holds the text at the far end: it is no pass.
        if (self->sublabelLayer().animationForKey(kPositionKey) && !self->passHasEnded()) return;
        // A pass that was cut short ends the loop. So does a closure that has been cleared
        // meanwhile, for example by the hook above stopping the label.
        if (!finished || !self->scrollCompletionBlock_) return;
        // Asked afresh after each pass, since the text, the size or these settings may have
        // changed while it ran.
        if (self->needsScrolling() && !self->tapToScroll_ && !self->holdScrolling_)
            self->startPass(scroll, duration, keptFade);
    };

    scroll->setValue(kMarqueeAnimationCompletionKey, true);
    scroll->setDelegate(sharedLabel());
    // These passes end away from home while the layer's own position is still home; without the
    // hold the text would jump back the moment the pass ends. The entry that stays attached is
    // what passHasEnded recognises.
    if (type_ == MarqueeType::left || type_ == MarqueeType::right) {
        scroll->setRemovedOnCompletion(false);
        scroll->setFillMode(kCAFillModeForwards);
    }
    sublabelLayer().addAnimation(scroll, kPositionKey);
    CATransaction::commit();
}

// Told apart by class: the set-up fade is handled here, and the stop of an animation of another
// class counts as the end of a pass.
void MarqueeLabel::animationDidStop(CAAnimation& animation, bool finished) {
    if (auto* setup = dynamic_cast<GradientSetupAnimation*>(&animation)) {
        if (auto mask = fadeMask()) {
            if (auto* colors = std::get_if<std::vector<CGColor>>(&setup->toValue())) mask->setColors(*colors);
            mask->removeAnimationForKey(kSetupFadeKey);
        }
        return;
    }
    // Copied: the closure may start a pass, which replaces it while it runs.
    if (auto block = scrollCompletionBlock_) block(finished);
}

bool MarqueeLabel::passHasEnded() const {
    CALayer& text = sublabelLayer();
    auto scroll = text.animationForKey(kPositionKey);
    // The time is taken on the inner layer's own time line, which pauseLabel freezes, so a paused
    // pass does not end while real time goes on.
    return scroll && scroll->hasEndedAt(text.localTimeFromMediaTime(CACurrentMediaTime()));
}

void MarqueeLabel::stopAndReturnHome() {
    // A pass that has ended was told so at its end; only a pass cut short is told here.
    const bool away = awayOnAPass();
    if (auto mask = layer()->mask()) mask->removeAllAnimations();
    sublabelLayer().removeAllAnimations();
    if (away && scrollCompletionBlock_) {
        // Called with the animation already gone and with false, so the closure runs the subclass
        // hook but does not start another pass.
        auto block = scrollCompletionBlock_;
        block(false);
    }
    // The removed animation may still report its stop later; with no closure stored, that report
    // does nothing.
    scrollCompletionBlock_ = nullptr;
}
