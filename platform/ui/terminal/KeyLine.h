#pragma once
// The terminal's last line: the keys that act now, each with a short name ("keys:  p play/pause
// m menu  q quit"), fitted to the width. When the full names do not fit, the longest names are
// cut first (to the same width, with an ellipsis), then the names are left out and the keys
// alone stand; whatever still does not fit is cut at the edge. Names may come from outside (a
// menu row's title) and are drawn as TextCanvas draws text.

#include <string>
#include <vector>

namespace platform {

struct KeyLineEntry {
    char key;
    std::u32string name;  // may be empty: the key alone
};

// The line, at most `columns` cells wide; empty when there are no entries.
std::u32string fitKeyLine(const std::vector<KeyLineEntry>& entries, int columns);

}  // namespace platform
