#pragma once
// Texts the main screen composes: localized strings, formats with one string argument, the
// sleep timer's countdown, the short time of day and the title a menu row shows.

#include <cstddef>
#include <string>
#include <string_view>

namespace app {

// The main bundle's text for `key` in the default table.
std::string localized(std::string_view key, std::string_view defaultValue = {});

// `format` with its first string placeholder ("%@" or "%1$@") replaced by `argument`, and
// "%%" by "%". The argument is inserted as it is (a "%" in it stays a "%"); a format without
// a placeholder is returned as it stands.
std::string formatWithStringArgument(std::string_view format, std::string_view argument);

// Whole minutes and the seconds left over, "%02d:%02d" (3725 gives "62:05"; minutes beyond
// 99 print with more digits).
std::string countdownText(long seconds);

// The time of day of `secondsSince1970` in the local time zone with the short time style of
// the preferred language: "9:41 PM" in English, "21:41" otherwise.
std::string shortTimeText(double secondsSince1970);

// A menu row shows a line or two of its title. A document may give titles of any length, and
// every character of every row is measured and wrapped again on each render of the sheet, so a
// row shows at most the first kMenuRowTitleCharacters characters of a title, then "…".
inline constexpr size_t kMenuRowTitleCharacters = 200;
std::string menuRowTitle(std::string_view title);

}  // namespace app
