// A metadata block from a station, as the stream delivers it, through to artist and song:
// whatever the bytes, the title is UTF-8, the pieces come from it, and trimmed pieces stay so.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/player/StreamTitle.h"
#include "platform/audio/ICYMetadata.h"
#include "platform/util/TextEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const platform::ICYMetadata metadata = platform::parseICYMetadataBlock(body);
    for (const std::string& text : {metadata.streamTitle.value_or(""), std::string(body)}) {
        const app::StreamTitle title = app::splitStreamTitle(text);
        if (text.find(" - ") == std::string::npos) {
            // Without the separator the whole text is the song, untrimmed.
            if (!title.artist.empty() || title.track != text) std::abort();
            continue;
        }
        if (text.find(title.artist) == std::string::npos || text.find(title.track) == std::string::npos) std::abort();
        for (const std::string& piece : {title.artist, title.track})
            if (app::trimmingWhitespace(piece) != piece) std::abort();
    }
    if (metadata.streamTitle && !platform::isValidUTF8(*metadata.streamTitle)) std::abort();
    return 0;
}
