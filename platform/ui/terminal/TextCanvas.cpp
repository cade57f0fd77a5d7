#include "platform/ui/terminal/TextCanvas.h"

#include <algorithm>

#include "platform/ui/kit/TextMetrics.h"

namespace platform {

TextCanvas::TextCanvas(int columns, int rows)
    : columns_(std::max(1, columns)), rows_(std::max(1, rows)),
      cells_(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), U' '), clip_{0, 0, columns_, rows_} {}

bool TextCanvas::visible(int x, int y) const {
    return x >= 0 && y >= 0 && x < columns_ && y < rows_ && x >= clip_.x && y >= clip_.y && x < clip_.x + clip_.width &&
           y < clip_.y + clip_.height;
}

void TextCanvas::put(int x, int y, char32_t c) {
    if (visible(x, y)) cells_[static_cast<size_t>(y) * static_cast<size_t>(columns_) + static_cast<size_t>(x)] = c;
}

void TextCanvas::fill(CellRect r, char32_t c) {
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) put(x, y, c);
}

void TextCanvas::drawBox(CellRect r, char32_t fillChar) {
    if (r.width <= 0 || r.height <= 0) return;
    if (r.width < 2 || r.height < 2) {
        fill(r, fillChar);
        return;
    }
    const int right = r.x + r.width - 1, bottom = r.y + r.height - 1;
    for (int x = r.x + 1; x < right; ++x) {
        put(x, r.y, U'─');
        put(x, bottom, U'─');
    }
    for (int y = r.y + 1; y < bottom; ++y) {
        put(r.x, y, U'│');
        put(right, y, U'│');
    }
    put(r.x, r.y, U'┌');
    put(right, r.y, U'┐');
    put(r.x, bottom, U'└');
    put(right, bottom, U'┘');
}

void TextCanvas::drawText(int x, int y, const std::u32string& text, int maxWidth) {
    if (maxWidth <= 0) return;
    const int n = static_cast<int>(text.size());
    for (int i = 0; i < n && i < maxWidth; ++i) {
        char32_t c = text[static_cast<size_t>(i)];
        if (c < 0x20 || c == 0x7F) c = U' ';
        if (i == maxWidth - 1 && n > maxWidth) c = U'…';
        put(x + i, y, c);
    }
}

std::string TextCanvas::toString() const {
    std::string out;
    for (int y = 0; y < rows_; ++y) {
        std::u32string row(cells_.begin() + static_cast<long>(y) * columns_, cells_.begin() + static_cast<long>(y + 1) * columns_);
        while (!row.empty() && row.back() == U' ') row.pop_back();
        out += TextMetrics::encodeUTF8(row);
        out += '\n';
    }
    return out;
}

}  // namespace platform
