#pragma once
// Stations send their titles in whatever encoding their software uses: UTF-8, Latin-1 or,
// most often among the older ones, Windows-1252. decodeStationText turns such bytes into UTF-8.

#include <string>
#include <string_view>

namespace platform {

// Valid UTF-8 is kept as it is; anything else is read as Windows-1252 (a superset of the
// printable Latin-1 range). Control characters other than tab (C0, DEL and C1, including the
// five bytes Windows-1252 leaves unassigned) have no place in a title and become spaces; they
// are not dropped, so that removing them never joins the text around them into something else.
std::string decodeStationText(std::string_view bytes);

}  // namespace platform
