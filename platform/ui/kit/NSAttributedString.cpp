#include "platform/ui/kit/NSAttributedString.h"

#include <algorithm>

#include "platform/ui/kit/TextMetrics.h"

namespace platform {

namespace {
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

NSRange clamp(NSRange r, size_t length) {
    const size_t loc = std::min(r.location, length);
    return {loc, std::min(r.length, length - loc)};
}
}  // namespace

NSAttributedString::NSAttributedString(const std::string& text, const NSTextAttributes& attributes)
    : units_(toUTF16(text)), attributes_(units_.size(), attributes) {}

std::string NSAttributedString::string() const { return TextMetrics::encodeUTF8(toUTF32(units_)); }

NSTextAttributes NSAttributedString::attributesAtIndex(size_t index, NSRange* effective) const {
    if (index >= attributes_.size()) {
        if (effective) *effective = {index, 0};
        return {};
    }
    const auto& a = attributes_[index];
    if (effective) {
        size_t lo = index, hi = index + 1;
        while (lo > 0 && attributes_[lo - 1] == a) --lo;
        while (hi < attributes_.size() && attributes_[hi] == a) ++hi;
        *effective = {lo, hi - lo};
    }
    return a;
}

void NSAttributedString::enumerateFontRuns(
    NSRange range, const std::function<void(const std::optional<UIFont>&, NSRange)>& block) const {
    range = clamp(range, units_.size());
    size_t i = range.location;
    const size_t end = range.location + range.length;
    while (i < end) {
        size_t j = i + 1;
        while (j < end && attributes_[j].font == attributes_[i].font) ++j;
        block(attributes_[i].font, {i, j - i});
        i = j;
    }
}

CGSize NSAttributedString::size() const {
    const UIFont fallback = UIFont::systemFontOfSize(12);
    double width = 0, height = 0;
    size_t i = 0;
    while (i < units_.size()) {
        size_t n = 1;
        char32_t c = units_[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units_.size() && units_[i + 1] >= 0xDC00 && units_[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(units_[i + 1]) - 0xDC00);
            n = 2;
        }
        const UIFont font = attributes_[i].font.value_or(fallback);
        width += TextMetrics::advance(c, font) + attributes_[i].kern.value_or(0);
        height = std::max(height, font.lineHeight());
        i += n;
    }
    return {width, height};
}

template <typename F>
void NSMutableAttributedString::edit(NSRange range, F f) {
    range = clamp(range, units_.size());
    for (size_t i = range.location; i < range.location + range.length; ++i) f(attributes_[i]);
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
    units_ += more;
    attributes_.insert(attributes_.end(), more.size(), attributes);
}

}  // namespace platform
