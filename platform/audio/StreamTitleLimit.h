#pragma once
// How long a stream title may be. An ICY block cannot carry more than 4080 bytes, so the ICY
// path bounds its titles by itself; titles that come as tags inside the audio (ID3 frames and
// the like) have no such bound, and the label, the lock screen and the artwork search would
// otherwise hold whatever a station sends. Every title is held to what an ICY block can carry.

#include <cstddef>
#include <string_view>

#include "platform/audio/ICYMetadata.h"

namespace platform {

// The longest title an ICY block carries: the block less `StreamTitle='` and `';`.
inline constexpr size_t kMaxStreamTitleBytes = kICYMaxMetadataBlockSize - std::string_view("StreamTitle='';").size();

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string_view cutUTF8(std::string_view text, size_t limit);

// `title` cut to kMaxStreamTitleBytes without splitting a character.
std::string_view capStreamTitle(std::string_view title);

}  // namespace platform
