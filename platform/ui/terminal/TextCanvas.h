#pragma once
// A grid of character cells for drawing the screen as text, one cell per terminal column. A
// cell holds one code point; a wide character (CJK, most emoji) fills two cells, as a terminal
// shows it, so that a row is never wider than the grid and never wraps. Drawing outside the
// grid or outside the current clip rectangle is ignored; overwriting half of a wide character
// turns its other half into a space.
//
// Drawn text may come from outside (stream titles, the station's configuration), so it is made
// harmless here: controls (C0, DEL, C1, the line and paragraph separators) become spaces,
// format characters (the bidirectional marks, embeddings, overrides and isolates, zero-width
// joiners, invisible operators, tags) and combining marks are left out, and code points that
// are unassigned or invalid become U+FFFD. Text can thus neither drive the terminal nor reorder
// or shift what is drawn after it.

#include <string>
#include <string_view>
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
    // One character, made harmless as drawn text is; a wide one also takes the cell after x.
    void put(int x, int y, char32_t c);
    // A box-drawing frame (┌─┐│└─┘) when at least 2 x 2 cells, else the rectangle is filled
    // with `fill`.
    void drawBox(CellRect r, char32_t fill = U'■');
    void fill(CellRect r, char32_t c);
    // Text on one row from x, cut to `maxWidth` cells (an ellipsis marks the cut).
    void drawText(int x, int y, std::u32string_view text, int maxWidth);
    // Rows joined with newlines, trailing spaces removed.
    std::string toString() const;

    // `text` as it is drawn: harmless characters only (see above).
    static std::u32string displayText(std::u32string_view text);
    // Cells the drawn text takes.
    static int widthOf(std::u32string_view text);

private:
    bool visible(int x, int y) const;
    char32_t& cell(int x, int y);
    // Stores one cell, keeping wide characters whole.
    void store(int x, int y, char32_t c);
    int columns_, rows_;
    std::vector<char32_t> cells_;
    CellRect clip_;
};

}  // namespace platform
