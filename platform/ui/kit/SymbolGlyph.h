#pragma once
// The character that stands for a symbol image where the symbol's artwork is not drawn (the
// terminal and the desktop window): chosen by the symbol name's prefix, a dot for the rest.

#include <string>

namespace platform {

char32_t symbolGlyph(const std::string& symbolName);

}  // namespace platform
