#pragma once
// A grid of character cells for drawing the screen as text. Each cell holds one code point
// (wide characters take one cell too, so columns stay aligned with frames). Drawing outside
// the grid or outside the current clip rectangle is ignored.

#include <string>
#include <vector>

namespace platform {

struct CellRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class TextCanvas {
public:
    TextCanvas(int columns, int rows);
    int columns() const { return columns_; }
    int rows() const { return rows_; }

    void setClip(CellRect clip) { clip_ = clip; }
    CellRect clip() const { return clip_; }
    void put(int x, int y, char32_t c);
    // A box-drawing frame (┌─┐│└─┘) when at least 2 x 2 cells, else the rectangle is filled
    // with `fill`.
    void drawBox(CellRect r, char32_t fill = U'■');
    void fill(CellRect r, char32_t c);
    // Text on one row from x, cut at `maxWidth` cells (an ellipsis marks the cut).
    void drawText(int x, int y, const std::u32string& text, int maxWidth);
    // Rows joined with newlines, trailing spaces removed.
    std::string toString() const;

private:
    bool visible(int x, int y) const;
    int columns_, rows_;
    std::vector<char32_t> cells_;
    CellRect clip_;
};

}  // namespace platform
