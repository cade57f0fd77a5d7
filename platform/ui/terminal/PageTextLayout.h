#pragma once
// A page's text laid out in a box of terminal cells: words wrapped to the width, blocks on lines
// of their own, controls kept whole on one line as "[1 Accept]" (a link "[2 →Terms]", a check
// box "[3 x Agree]" when on, "[3 _ Agree]" when off; without a key "[Accept]"). Text is made
// harmless first (see TextCanvas), so control characters never join or split words of their
// own; a word wider than the box is broken across lines, a control's label is cut with an
// ellipsis. At most `maxLines` lines are made.

#include <map>
#include <string>
#include <vector>

#include "platform/ui/terminal/PageText.h"

namespace platform {

std::vector<std::u32string> layoutPageText(const PageText& page, int width, int maxLines,
                                           const std::map<int, char>& keys);

}  // namespace platform
