#pragma once
// The text of one ICY metadata block: `StreamTitle='Artist - Song';StreamUrl='…';`, padded with
// NUL bytes to a multiple of 16 and preceded in the stream by a length byte (length / 16).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Longest block body a length byte can announce.
inline constexpr size_t kICYMaxMetadataBlockSize = 255 * 16;

struct ICYMetadata {
    std::optional<std::string> streamTitle;  // UTF-8
    std::optional<std::string> streamUrl;    // UTF-8
    bool empty() const { return !streamTitle && !streamUrl; }
    bool operator==(const ICYMetadata&) const = default;
};

// Reads a block body (without its length byte). Never fails: fields that cannot be read are
// absent. Values may themselves hold quotes and semicolons ("Guns N' Roses"): a value ends at the
// "';" that is followed by the end of the block or by the next `Key='`. Text is decoded with
// decodeStationText, so Latin-1 and Windows-1252 titles come out as UTF-8.
ICYMetadata parseICYMetadataBlock(std::string_view body);

// Writes a block, length byte first, NUL-padded to a multiple of 16. Fields are written in the
// order StreamTitle, StreamUrl; a value too long for the 4080-byte limit is cut at a character
// boundary. Metadata without fields gives the single byte 0 (no change).
std::vector<uint8_t> encodeICYMetadataBlock(const ICYMetadata& metadata);

}  // namespace platform
