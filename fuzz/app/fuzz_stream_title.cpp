// A stream title as a station delivers it, through to artist and song: from an ICY metadata
// block, or as a tag inside the audio (any text at all, cut to the title limit). Whatever the
// bytes, the cut keeps whole characters within the limit, the ICY title is UTF-8, the pieces
// come from the title, and trimmed pieces stay so.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/player/StreamTitle.h"
#include "platform/audio/ICYMetadata.h"
#include "platform/audio/StreamTitleLimit.h"
#include "platform/util/TextEncoding.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const platform::ICYMetadata metadata = platform::parseICYMetadataBlock(body);
    if (metadata.streamTitle) check(platform::isValidUTF8(*metadata.streamTitle));

    const std::string_view tagTitle = platform::capStreamTitle(body);
    check(tagTitle.size() <= platform::kMaxStreamTitleBytes && body.substr(0, tagTitle.size()) == tagTitle);
    if (body.size() <= platform::kMaxStreamTitleBytes) check(tagTitle.size() == body.size());
    if (platform::isValidUTF8(body)) {
        // Only the character that crosses the limit goes, and nothing is left half.
        check(platform::isValidUTF8(tagTitle));
        if (body.size() > platform::kMaxStreamTitleBytes) check(tagTitle.size() + 3 >= platform::kMaxStreamTitleBytes);
    }

    for (const std::string& text : {metadata.streamTitle.value_or(""), std::string(tagTitle)}) {
        const app::StreamTitle title = app::splitStreamTitle(text);
        if (text.find(" - ") == std::string::npos) {
            // Without the separator the whole text is the song, untrimmed.
            check(title.artist.empty() && title.track == text);
            continue;
        }
        check(text.find(title.artist) != std::string::npos && text.find(title.track) != std::string::npos);
        for (const std::string& piece : {title.artist, title.track}) check(app::trimmingWhitespace(piece) == piece);
    }
    return 0;
}
