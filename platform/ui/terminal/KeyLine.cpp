#include "platform/ui/terminal/KeyLine.h"

#include <algorithm>

#include "platform/ui/terminal/TextCanvas.h"

namespace platform {

namespace {

// `name` cut to `cap` cells, its last one an ellipsis when cut.
std::u32string cutName(const std::u32string& name, int cap) {
    if (TextCanvas::widthOf(name) <= cap) return name;
    std::u32string out;
    int width = 0;
    for (char32_t c : name) {
        const int w = TextCanvas::widthOf(std::u32string(1, c));
        if (width + w > cap - 1) break;
        out.push_back(c);
        width += w;
    }
    // A name cut to nothing but its ellipsis says nothing: the key stands alone.
    return out.empty() ? std::u32string() : out + U'…';
}

std::u32string compose(const std::vector<KeyLineEntry>& entries, const std::vector<std::u32string>& names) {
    std::u32string line = U"keys:";
    for (size_t i = 0; i < entries.size(); ++i) {
        line += U"  ";
        line += static_cast<char32_t>(static_cast<unsigned char>(entries[i].key));
        if (!names[i].empty()) line += U" " + names[i];
    }
    return line;
}

}  // namespace

std::u32string fitKeyLine(const std::vector<KeyLineEntry>& entries, int columns) {
    if (entries.empty() || columns <= 0) return {};
    std::vector<std::u32string> names;
    int longest = 0;
    for (const auto& entry : entries) {
        names.push_back(TextCanvas::displayText(entry.name));
        longest = std::max(longest, TextCanvas::widthOf(names.back()));
    }
    const auto lineWithCap = [&](int cap) {
        std::vector<std::u32string> cut;
        for (const auto& name : names) cut.push_back(cutName(name, cap));
        return compose(entries, cut);
    };
    // The widest cap under which the line fits (the width grows with the cap); a cap of 1 would
    // leave only ellipses.
    if (TextCanvas::widthOf(lineWithCap(longest)) <= columns) return lineWithCap(longest);
    int fits = 1, tooWide = longest;
    while (tooWide - fits > 1) {
        const int cap = (fits + tooWide) / 2;
        (TextCanvas::widthOf(lineWithCap(cap)) <= columns ? fits : tooWide) = cap;
    }
    if (fits >= 2) return lineWithCap(fits);
    const std::u32string keysAlone = compose(entries, std::vector<std::u32string>(entries.size()));
    if (TextCanvas::widthOf(keysAlone) <= columns) return keysAlone;
    // Keys are one cell each.
    return keysAlone.substr(0, static_cast<size_t>(columns - 1)) + U'…';
}

}  // namespace platform
