/*
 * Stores text as UTF-16 units beside a sorted list of attribute runs, and edits attributes by
 * cutting and rejoining those runs. An edit clamps its range, splits runs at both ends, changes
 * the runs between and merges equal neighbours. That keeps one form for each combination of text
 * and attributes, which the defaulted equality relies on: two strings compare equal whatever edits
 * led to them. Lookups by index use binary search, while walks over the text step a run cursor
 * forward.
 */
#include "platform/ui/kit/NSAttributedString.h"

#include <algorithm>

#include "platform/ui/kit/TextMetrics.h"

namespace platform {

namespace {
// Characters above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
// bits 0x3D give D83D and lower ten bits 0x200 give DE00.
std::u16string toUTF16(const std::string& s) {
    std::u16string out;
    for (char32_t c : TextMetrics::decodeUTF8(s)) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// Joins surrogate pairs back into one character; a surrogate without its partner is passed through
// as it is.
std::u32string toUTF32(std::u16string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Subtracting from `length` avoids the overflow that location + length could have. For a length of
// 5, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
NSRange clamp(NSRange r, size_t length) {
    const size_t loc = std::min(r.location, length);
    return {loc, std::min(r.length, length - loc)};
}
}  // namespace

NSAttributedString::NSAttributedString(const std::string& text, const NSTextAttributes& attributes)
    : units_(toUTF16(text)) {
    if (!units_.empty()) runs_.push_back({0, attributes});
}

std::string NSAttributedString::string() const { return TextMetrics::encodeUTF8(toUTF32(units_)); }

// Finds the first run that starts after `index` and steps back one. With runs at 0, 4 and 9, index
// 5 gives run 1. The step back is valid because the first run starts at 0.
size_t NSAttributedString::runAt(size_t index) const {
    auto after = std::upper_bound(runs_.begin(), runs_.end(), index,
                                  [](size_t i, const Run& run) { return i < run.location; });
    return static_cast<size_t>(after - runs_.begin()) - 1;
}

NSTextAttributes NSAttributedString::attributesAtIndex(size_t index, NSRange* effective) const {
    if (index >= units_.size()) {
        if (effective) *effective = {index, 0};
        return {};
    }
    const size_t run = runAt(index);
    if (effective) *effective = {runs_[run].location, runEnd(run) - runs_[run].location};
    return runs_[run].attributes;
}

void NSAttributedString::enumerateFontRuns(
    NSRange range, const std::function<void(const std::optional<UIFont>&, NSRange)>& block) const {
    range = clamp(range, units_.size());
    const size_t end = range.location + range.length;
    size_t i = range.location;
    size_t run = i < end ? runAt(i) : runs_.size();
    while (i < end) {
        // Neighbouring runs may differ in other attributes and share the font.
        const std::optional<UIFont>& font = runs_[run].attributes.font;
        // `next` stops at the first run with another font or past the range. With runs at 0 and 4
        // in font F and at 8 in font G, range {2, 7} reports F for {2, 6} and G for {8, 1}.
        size_t next = run + 1;
        while (next < runs_.size() && runs_[next].location < end && runs_[next].attributes.font == font) ++next;
        const size_t j = std::min(runEnd(next - 1), end);
        block(font, {i, j - i});
        i = j;
        run = next;
    }
}

CGSize NSAttributedString::size() const {
    const UIFont fallback = UIFont::systemFontOfSize(12);
    double width = 0, height = 0;
    size_t i = 0;
    size_t run = 0;
    while (i < units_.size()) {
        while (runEnd(run) <= i) ++run;
        // A surrogate pair is measured as one character, in the attributes of its first unit; its
        // halves have no meaningful widths of their own.
        size_t n = 1;
        char32_t c = units_[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units_.size() && units_[i + 1] >= 0xDC00 && units_[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(units_[i + 1]) - 0xDC00);
            n = 2;
        }
        const NSTextAttributes& attributes = runs_[run].attributes;
        const UIFont font = attributes.font.value_or(fallback);
        width += TextMetrics::advance(c, font) + attributes.kern.value_or(0);
        height = std::max(height, font.lineHeight());
        i += n;
    }
    return {width, height};
}

// The new run copies the attributes of the one it cuts, so two equal neighbours exist until
// mergeEqualNeighbours runs.
size_t NSMutableAttributedString::splitAt(size_t index) {
    const size_t run = runAt(index);
    if (runs_[run].location == index) return run;
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(run) + 1, Run{index, runs_[run].attributes});
    return run + 1;
}

// std::unique keeps the first run of each equal group, whose location is where the merged run
// begins. Locations are left out of the comparison since they differ between runs.
void NSMutableAttributedString::mergeEqualNeighbours() {
    auto last = std::unique(runs_.begin(), runs_.end(),
                            [](const Run& a, const Run& b) { return a.attributes == b.attributes; });
    runs_.erase(last, runs_.end());
}

template <typename F>
void NSMutableAttributedString::edit(NSRange range, F f) {
    range = clamp(range, units_.size());
    // An empty range must stop here: splitAt needs an index below the length.
    if (range.length == 0) return;
    const size_t end = range.location + range.length;
    // The start is split before the end, because an insertion further along leaves `first` valid;
    // in the other order `last` could be off by one.
    const size_t first = splitAt(range.location);
    const size_t last = end < units_.size() ? splitAt(end) : runs_.size();
    for (size_t run = first; run < last; ++run) f(runs_[run].attributes);
    mergeEqualNeighbours();
}

void NSMutableAttributedString::setFont(const std::optional<UIFont>& font, NSRange range) {
    edit(range, [&](NSTextAttributes& a) { a.font = font; });
}

void NSMutableAttributedString::setForegroundColor(const std::optional<UIColor>& color, NSRange range) {
    edit(range, [&](NSTextAttributes& a) { a.foregroundColor = color; });
}

void NSMutableAttributedString::setAttributes(const NSTextAttributes& attributes, NSRange range) {
    edit(range, [&](NSTextAttributes& a) { a = attributes; });
}

void NSMutableAttributedString::appendString(const std::string& text, const NSTextAttributes& attributes) {
    const std::u16string more = toUTF16(text);
    if (more.empty()) return;
    // The new run starts at the old length, so it is recorded before the units are added. With
    // equal attributes nothing is recorded, as the last run reaches to the end of the text anyway.
    if (runs_.empty() || runs_.back().attributes != attributes) runs_.push_back({units_.size(), attributes});
    units_ += more;
}

}  // namespace platform
