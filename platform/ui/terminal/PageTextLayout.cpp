/*
 * Wraps a page's items into lines of terminal cells. layoutPageText feeds one Lines object in page
 * order: text goes in word by word, a control as a single unit built by controlText, and a break
 * ends the open line. Lines holds that open line until the next unit does not fit, so finish must
 * come last to flush it.
 */
#include "platform/ui/terminal/PageTextLayout.h"

#include "platform/ui/kit/TextMetrics.h"
#include "platform/ui/terminal/TextCanvas.h"

namespace platform {

namespace {

class Lines {
public:
    Lines(int width, int maxLines) : width_(width), maxLines_(maxLines) {}
    bool full() const { return static_cast<int>(lines_.size()) >= maxLines_; }

    // An empty line is never pushed, so repeated breaks leave no blank rows. Once full, the open
    // line stays unpushed, and whatever add still appends to it is dropped.
    void endLine() {
        if (lineWidth_ == 0 || full()) return;
        lines_.push_back(std::move(line_));
        line_.clear();
        lineWidth_ = 0;
    }

    // A unit that stays whole when it fits the width, else is broken at cell boundaries.
    void add(const std::u32string& unit) {
        const int w = TextCanvas::widthOf(unit);
        if (w == 0) return;
        if (lineWidth_ > 0 && lineWidth_ + 1 + w <= width_) {
            line_ += U' ';
            line_ += unit;
            lineWidth_ += 1 + w;
            return;
        }
        endLine();
        // At width 4, "abcdefghij" gives "abcd" and "efgh", and leaves "ij" open, so a following
        // one-cell word still joins it.
        for (char32_t c : unit) {
            const int cw = TextCanvas::widthOf(std::u32string_view(&c, 1));
            if (cw > width_) continue;  // a wide character in a one-cell box cannot be shown
            if (lineWidth_ > 0 && lineWidth_ + cw > width_) endLine();
            line_ += c;
            lineWidth_ += cw;
        }
    }

    std::vector<std::u32string> finish() {
        endLine();
        return std::move(lines_);
    }

private:
    int width_, maxLines_;
    std::vector<std::u32string> lines_;
    std::u32string line_;
    int lineWidth_ = 0;
};

std::vector<std::u32string> words(const std::string& utf8) {
    std::vector<std::u32string> out;
    std::u32string word;
    for (char32_t c : TextCanvas::displayText(TextMetrics::decodeUTF8(utf8))) {
        if (c == U' ' || c == U'\u3000' || (c >= U'\u2000' && c <= U'\u200A')) {
            if (!word.empty()) out.push_back(std::move(word));
            // The move leaves the word's content unspecified; clearing makes it safe to append to
            // again.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

std::u32string controlText(const PageText::Item& item, int width, const std::map<int, char>& keys) {
    std::u32string head = U"[";
    if (auto key = keys.find(item.control); key != keys.end()) {
        head += static_cast<char32_t>(key->second);
        head += U' ';
    }
    if (item.kind == PageText::Kind::Link) head += U'→';
    if (item.kind == PageText::Kind::Checkbox) head += item.on ? U"x" : U"_";
    std::u32string label;
    for (auto& w : words(item.text)) label += (label.empty() ? U"" : U" ") + w;
    if (item.kind == PageText::Kind::Checkbox && !label.empty()) head += U' ';
    // The 1 is the closing bracket. For key 1 and "Accept", width 10 leaves room 6 and the label
    // fits; width 8 leaves 4, so three letters and the ellipsis give "[1 Acc…]".
    const int room = width - TextCanvas::widthOf(head) - 1;
    if (TextCanvas::widthOf(label) > room) {
        std::u32string cut;
        int used = 0;
        for (char32_t c : label) {
            const int cw = TextCanvas::widthOf(std::u32string_view(&c, 1));
            if (used + cw > room - 1) break;
            cut += c;
            used += cw;
        }
        label = room > 0 ? cut + U"…" : U"";
    }
    return head + label + U"]";
}

}  // namespace

std::vector<std::u32string> layoutPageText(const PageText& page, int width, int maxLines,
                                           const std::map<int, char>& keys) {
    // At least one cell of width, even for an empty box, while a maxLines of zero yields no lines.
    Lines lines(std::max(1, width), maxLines);
    for (const auto& item : page.items) {
        if (lines.full()) break;
        switch (item.kind) {
            case PageText::Kind::Break:
                lines.endLine();
                break;
            case PageText::Kind::Text:
                // Neighbouring text items never fuse: add puts a space or a line end between them.
                for (auto& w : words(item.text)) lines.add(w);
                break;
            default:
                lines.add(controlText(item, width, keys));
                break;
        }
    }
    return lines.finish();
}

}  // namespace platform
