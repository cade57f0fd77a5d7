#pragma once
// The text of a stream's timed metadata, "Artist - Song", split into artist and song.
//
// The split is made at every " - " (space, hyphen-minus, space), keeping empty pieces. With two
// or more pieces the first is the artist and the second the song, each trimmed of white space
// (the Unicode space separators and the tab; line breaks stay); later pieces are dropped. With
// one piece the whole text, untrimmed, is the song and the artist is empty.

#include <string>
#include <string_view>

namespace app {

struct StreamTitle {
    std::string artist;
    std::string track;
    bool operator==(const StreamTitle&) const = default;
};

StreamTitle splitStreamTitle(std::string_view text);

// `text` without leading and trailing space separators (Unicode category Zs) and tabs.
std::string trimmingWhitespace(std::string_view text);

}  // namespace app
