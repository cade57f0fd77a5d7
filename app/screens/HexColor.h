#pragma once
// Configured colour texts ("#FF8800", " ff8800\n", "0x1234") as opaque sRGB colours: white space
// and new lines around the text are trimmed, every "#" removed, and the rest scanned as an
// unsigned hexadecimal number up to its first non-digit; its low 24 bits are red, green and
// blue. There is no alpha component.

#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/kit/UIColor.h"

namespace app {

// nullopt when the text has no hexadecimal number to scan.
std::optional<platform::UIColor> colorFromHexText(std::string_view text);

// The configured colour of the main screen: absent, "null" or not hexadecimal gives nullopt,
// for which each element has its own fallback.
std::optional<platform::UIColor> configuredColor(const std::optional<std::string>& text);

// The accent colour of the main screen's controls: the configured one, else system blue.
platform::UIColor accentColor(const std::optional<std::string>& text);

}  // namespace app
