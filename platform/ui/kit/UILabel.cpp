/*
 * Keeps a label's plain and attributed text in step and measures them. Each text setter writes
 * both forms, while a new font or colour is applied over the whole attributed text, replacing what
 * its runs had. Setters that affect measurement invalidate the intrinsic size, which sizeThatFits
 * works out afresh from the stored state. Key-value access goes through the virtual getters and
 * setters, so subclass overrides, clamping and invalidation apply there too.
 */
#include "platform/ui/kit/UILabel.h"

#include <cmath>

#include "platform/ui/kit/TextMetrics.h"

namespace platform {

UILabel::UILabel(CGRect frame) : UIView(frame) { setUserInteractionEnabled(false); }

UIFont UILabel::effectiveFont() const { return font_.value_or(UIFont::systemFontOfSize(17)); }

void UILabel::setText(std::optional<std::string> text) {
    text_ = std::move(text);
    // The attributed form is built from the font and colour in force now; later changes reach it
    // through setFont and setTextColor.
    if (text_) {
        NSTextAttributes a;
        a.font = effectiveFont();
        a.foregroundColor = textColor_.value_or(UIColor::label());
        attributedText_ = NSAttributedString(*text_, a);
    } else {
        attributedText_.reset();
    }
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void UILabel::setAttributedText(std::optional<NSAttributedString> text) {
    attributedText_ = std::move(text);
    if (attributedText_) text_ = attributedText_->string();
    else text_.reset();
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void UILabel::setFont(std::optional<UIFont> font) {
    font_ = std::move(font);
    if (text_ && attributedText_) {
        NSMutableAttributedString m(*attributedText_);
        // Uses the effective font, so a null font puts the runs back to the 17-point system font
        // instead of leaving the old one in them.
        m.setFont(effectiveFont(), {0, m.length()});
        attributedText_ = m;
    }
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void UILabel::setTextColor(std::optional<UIColor> color) {
    textColor_ = color;
    if (text_ && attributedText_) {
        NSMutableAttributedString m(*attributedText_);
        m.setForegroundColor(textColor_.value_or(UIColor::label()), {0, m.length()});
        attributedText_ = m;
    }
    // Colour does not alter the measured size, so only drawing is marked stale.
    setNeedsDisplay();
}

void UILabel::setNumberOfLines(long n) {
    // Negative counts become 0 (unlimited), which also keeps the cast to size_t in sizeThatFits
    // from wrapping to a huge number.
    numberOfLines_ = n < 0 ? 0 : n;
    invalidateIntrinsicContentSize();
}

CGSize UILabel::sizeThatFits(CGSize size) const {
    if (!text_ || text_->empty()) return {0, 0};
    const UIFont font = effectiveFont();
    if (numberOfLines_ == 1) {
        double w, h;
        if (attributedText_) {
            const CGSize s = attributedText_->size();
            w = s.width;
            // Runs may use fonts smaller than the label's, so the height is kept to at least one
            // line of the label's font: runs 14 high with a line height of 20.3 give 20.3,
            // returned as 21.
            h = std::max(s.height, font.lineHeight());
        } else {
            w = TextMetrics::widthOfText(*text_, font);
            h = font.lineHeight();
        }
        return {std::ceil(w), std::ceil(h)};
    }
    // A zero, negative, infinite or NaN width becomes 0, meaning no limit. This path measures the
    // plain string in the label's font, so fonts of attributed runs do not count here, and the
    // height asked for is ignored.
    const double maxWidth = (size.width > 0 && std::isfinite(size.width)) ? size.width : 0;
    const CGSize s = TextMetrics::sizeOfText(*text_, font, maxWidth, static_cast<size_t>(numberOfLines_));
    return {std::ceil(s.width), std::ceil(s.height)};
}

CGSize UILabel::intrinsicContentSize() const {
    // One-line sizes ignore the width. With several lines, a preferred width of 200 wraps at 200,
    // and the default 0 leaves lines unwrapped.
    return sizeThatFits({numberOfLines_ == 1 ? 0 : preferredMaxLayoutWidth_, 0});
}

Value valueFromColor(const std::optional<UIColor>& c) {
    if (!c) return Value();
    return Value::dictionary({{"red", c->red}, {"green", c->green}, {"blue", c->blue}, {"alpha", c->alpha}});
}

// Reverses valueFromColor. Anything but a dictionary gives no colour, which setTextColor treats as
// a reset; missing components count as 0 and missing alpha as 1, so {"red": 1} is opaque red.
std::optional<UIColor> colorFromValue(const Value& v) {
    if (!v.isDictionary()) return std::nullopt;
    auto get = [&](const char* k, double d) {
        const Value* x = v.find(k);
        return x ? x->doubleValue() : d;
    };
    return UIColor{get("red", 0), get("green", 0), get("blue", 0), get("alpha", 1)};
}

Value UILabel::valueForKey(std::string_view key) const {
    if (key == "text") return text() ? Value(*text()) : Value();
    if (key == "textAlignment") return static_cast<long>(textAlignment());
    if (key == "numberOfLines") return numberOfLines();
    if (key == "enabled") return isEnabled();
    if (key == "highlighted") return isHighlighted();
    if (key == "lineBreakMode") return static_cast<long>(lineBreakMode());
    if (key == "adjustsFontSizeToFitWidth") return adjustsFontSizeToFitWidth();
    if (key == "minimumScaleFactor") return minimumScaleFactor();
    if (key == "minimumFontSize") return minimumFontSize();
    if (key == "baselineAdjustment") return static_cast<long>(baselineAdjustment());
    if (key == "shadowOffset")
        return Value::dictionary({{"width", shadowOffset().width}, {"height", shadowOffset().height}});
    if (key == "highlightedTextColor") return valueFromColor(highlightedTextColor());
    // Reads null while no colour is set, not the default colour the text is given.
    if (key == "textColor") return valueFromColor(textColor());
    if (key == "userInteractionEnabled") return isUserInteractionEnabled();
    if (key == "contentMode") return static_cast<long>(contentMode());
    return UIView::valueForKey(key);
}

void UILabel::setValueForKey(std::string_view key, const Value& v) {
    // Any value that is not a string, null included, clears the text; numbers are not converted.
    if (key == "text") setText(v.isString() ? std::optional<std::string>(*v.asString()) : std::nullopt);
    else if (key == "textAlignment") setTextAlignment(static_cast<NSTextAlignment>(v.integerValue()));
    else if (key == "numberOfLines") setNumberOfLines(v.integerValue());
    else if (key == "enabled") setEnabled(v.boolValue());
    else if (key == "highlighted") setHighlighted(v.boolValue());
    else if (key == "lineBreakMode") setLineBreakMode(static_cast<NSLineBreakMode>(v.integerValue()));
    else if (key == "adjustsFontSizeToFitWidth") setAdjustsFontSizeToFitWidth(v.boolValue());
    else if (key == "minimumScaleFactor") setMinimumScaleFactor(v.doubleValue());
    else if (key == "minimumFontSize") setMinimumFontSize(v.doubleValue());
    else if (key == "baselineAdjustment") setBaselineAdjustment(static_cast<UIBaselineAdjustment>(v.integerValue()));
    else if (key == "shadowOffset") {
        const Value* w = v.find("width");
        const Value* h = v.find("height");
        // Both parts are needed: a value with only one of them leaves the old offset whole.
        if (w && h) setShadowOffset({w->doubleValue(), h->doubleValue()});
    } else if (key == "highlightedTextColor") setHighlightedTextColor(colorFromValue(v));
    else if (key == "textColor") setTextColor(colorFromValue(v));
    else if (key == "userInteractionEnabled") setUserInteractionEnabled(v.boolValue());
    else if (key == "contentMode") setContentMode(static_cast<UIViewContentMode>(v.integerValue()));
}

}  // namespace platform
