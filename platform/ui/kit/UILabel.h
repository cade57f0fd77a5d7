#pragma once
// A read-only text view. Sizes come from TextMetrics (see there), rounded up to whole points:
//  - one line (numberOfLines 1): the width of the text and one line height of the font;
//  - several lines (0 = unlimited): the text word-wrapped at the width asked for (no limit
//    when that width is 0 or not finite), as many lines as allowed;
//  - empty or no text: zero size.
// With attributedText, one-line sizes use the runs' own fonts.
// Setting text replaces the attributed text with the text in the label's font and colour;
// setting attributedText replaces the text with its string.
//
// Key-value access (valueForKey / setValueForKey) covers the label's plain properties by their
// platform names ("text", "textAlignment", "numberOfLines", "enabled", "highlighted",
// "lineBreakMode", "adjustsFontSizeToFitWidth", "minimumScaleFactor", "minimumFontSize",
// "baselineAdjustment", "shadowOffset" ({"width","height"}), "highlightedTextColor" and
// "textColor" ({"red","green","blue","alpha"} or null), "userInteractionEnabled",
// "contentMode"); other keys read as null and ignore writes.

#include <optional>
#include <string>

#include "platform/ui/kit/NSAttributedString.h"
#include "platform/ui/kit/UIFont.h"
#include "platform/ui/kit/UIView.h"

namespace platform {

enum class NSTextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };
enum class NSLineBreakMode { WordWrapping = 0, CharWrapping, Clipping, TruncatingHead, TruncatingTail, TruncatingMiddle };
enum class UIBaselineAdjustment { AlignBaselines = 0, AlignCenters = 1, None = 2 };

class UILabel : public UIView {
public:
    explicit UILabel(CGRect frame = CGRectZero);

    virtual std::optional<std::string> text() const { return text_; }
    virtual void setText(std::optional<std::string> text);
    virtual std::optional<NSAttributedString> attributedText() const { return attributedText_; }
    virtual void setAttributedText(std::optional<NSAttributedString> text);
    // Null resets to the default (System, 17 points).
    virtual std::optional<UIFont> font() const { return font_; }
    virtual void setFont(std::optional<UIFont> font);
    virtual std::optional<UIColor> textColor() const { return textColor_; }
    virtual void setTextColor(std::optional<UIColor> color);
    virtual NSTextAlignment textAlignment() const { return alignment_; }
    virtual void setTextAlignment(NSTextAlignment a) { alignment_ = a; setNeedsDisplay(); }
    virtual NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
    virtual void setLineBreakMode(NSLineBreakMode m) { lineBreakMode_ = m; setNeedsDisplay(); }
    virtual long numberOfLines() const { return numberOfLines_; }
    virtual void setNumberOfLines(long n);
    virtual bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    virtual void setAdjustsFontSizeToFitWidth(bool v) { adjustsFontSize_ = v; }
    virtual double minimumScaleFactor() const { return minimumScaleFactor_; }
    virtual void setMinimumScaleFactor(double v) { minimumScaleFactor_ = v; }
    virtual double minimumFontSize() const { return minimumFontSize_; }
    virtual void setMinimumFontSize(double v) { minimumFontSize_ = v; }
    virtual UIBaselineAdjustment baselineAdjustment() const { return baselineAdjustment_; }
    virtual void setBaselineAdjustment(UIBaselineAdjustment b) { baselineAdjustment_ = b; }
    virtual std::optional<UIColor> shadowColor() const { return shadowColor_; }
    virtual void setShadowColor(std::optional<UIColor> c) { shadowColor_ = c; }
    virtual CGSize shadowOffset() const { return shadowOffset_; }
    virtual void setShadowOffset(CGSize s) { shadowOffset_ = s; }
    virtual std::optional<UIColor> highlightedTextColor() const { return highlightedTextColor_; }
    virtual void setHighlightedTextColor(std::optional<UIColor> c) { highlightedTextColor_ = c; }
    virtual bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool v) { highlighted_ = v; setNeedsDisplay(); }
    virtual bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool v) { enabled_ = v; setNeedsDisplay(); }
    double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(double w) { preferredMaxLayoutWidth_ = w; }
    virtual bool adjustsFontForContentSizeCategory() const { return adjustsForCategory_; }
    virtual void setAdjustsFontForContentSizeCategory(bool v) { adjustsForCategory_ = v; }

    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;

    // Where in `bounds` the text is laid out and drawn: all of them, unless a label with insets
    // of its own draws in less.
    virtual CGRect textDrawingRect(CGRect bounds) const { return bounds; }

    // Whether the label's own text is drawn in its bounds. A label that shows its text through
    // views of its own (copies it moves) answers false, so the text is not drawn twice.
    virtual bool drawsText() const { return true; }

    Value valueForKey(std::string_view key) const override;
    virtual void setValueForKey(std::string_view key, const Value& value);

    // The font in effect (the set one or the default).
    UIFont effectiveFont() const;

private:
    std::optional<std::string> text_;
    std::optional<NSAttributedString> attributedText_;
    std::optional<UIFont> font_;
    std::optional<UIColor> textColor_;
    NSTextAlignment alignment_ = NSTextAlignment::Natural;
    NSLineBreakMode lineBreakMode_ = NSLineBreakMode::TruncatingTail;
    long numberOfLines_ = 1;
    bool adjustsFontSize_ = false;
    double minimumScaleFactor_ = 0;
    double minimumFontSize_ = 0;
    UIBaselineAdjustment baselineAdjustment_ = UIBaselineAdjustment::AlignBaselines;
    std::optional<UIColor> shadowColor_;
    CGSize shadowOffset_{0, -1};
    std::optional<UIColor> highlightedTextColor_;
    bool highlighted_ = false;
    bool enabled_ = true;
    double preferredMaxLayoutWidth_ = 0;
    bool adjustsForCategory_ = false;
};

// Colours and sizes as key-value values.
Value valueFromColor(const std::optional<UIColor>& color);
std::optional<UIColor> colorFromValue(const Value& value);

}  // namespace platform
