#pragma once
// Attributed strings: text with runs of attributes (font, foreground and background colour,
// kerning). Ranges count UTF-16 code units, as Foundation does. Text without a font attribute
// measures in the platform default (System, 12 points).
//
// Attributes are held per run of equal attributes, not per unit, so a long text with a few
// styles costs its text and a few records; runs are kept maximal (no two neighbours equal).
//
// NSAttributedString is immutable; NSMutableAttributedString adds attribute edits.
// beginEditing/endEditing bracket a batch of edits (nesting is counted; edits apply at once).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/kit/UIColor.h"
#include "platform/ui/kit/UIFont.h"
#include "platform/util/Geometry.h"
#include "platform/util/NSRange.h"

namespace platform {

struct NSTextAttributes {
    std::optional<UIFont> font;
    std::optional<UIColor> foregroundColor;
    std::optional<UIColor> backgroundColor;
    std::optional<double> kern;
    bool operator==(const NSTextAttributes&) const = default;
};

class NSAttributedString {
public:
    NSAttributedString() = default;
    explicit NSAttributedString(const std::string& text, const NSTextAttributes& attributes = {});

    std::string string() const;
    size_t length() const { return units_.size(); }
    // Attributes at a UTF-16 index and the longest range around it with the same attributes.
    NSTextAttributes attributesAtIndex(size_t index, NSRange* effectiveRange = nullptr) const;
    // Calls `block` for each run of equal fonts within `range` (clamped), in order.
    void enumerateFontRuns(NSRange range, const std::function<void(const std::optional<UIFont>&, NSRange)>& block) const;
    // Size of the text drawn on one line (widths by TextMetrics, kerning added per unit;
    // height the tallest line height of its fonts).
    CGSize size() const;

    bool operator==(const NSAttributedString& other) const = default;

protected:
    struct Run {
        size_t location;  // first UTF-16 unit; a run ends where the next begins, the last at length()
        NSTextAttributes attributes;
        bool operator==(const Run&) const = default;
    };
    // The index of the run holding unit `index` (< length()).
    size_t runAt(size_t index) const;
    size_t runEnd(size_t run) const { return run + 1 < runs_.size() ? runs_[run + 1].location : units_.size(); }

    std::u16string units_;
    std::vector<Run> runs_;  // empty exactly when the text is
};

class NSMutableAttributedString : public NSAttributedString {
public:
    using NSAttributedString::NSAttributedString;
    explicit NSMutableAttributedString(const NSAttributedString& other) : NSAttributedString(other) {}

    void setFont(const std::optional<UIFont>& font, NSRange range);
    void setForegroundColor(const std::optional<UIColor>& color, NSRange range);
    void setAttributes(const NSTextAttributes& attributes, NSRange range);
    void appendString(const std::string& text, const NSTextAttributes& attributes = {});
    void beginEditing() { editing_++; }
    void endEditing() {
        if (editing_ > 0) editing_--;
    }
    bool isEditing() const { return editing_ > 0; }

private:
    template <typename F>
    void edit(NSRange range, F f);
    // Makes a run begin at `index` (< length()) and returns its index.
    size_t splitAt(size_t index);
    void mergeEqualNeighbours();
    int editing_ = 0;
};

}  // namespace platform
