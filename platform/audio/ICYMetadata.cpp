/*
 * Converts between the body of an ICY metadata block and optional title and URL strings. Parsing
 * walks the text field by field: one helper recognises where a field opens, another picks its
 * closing quote, and decodeStationText converts what lies between. Writing appends the fields
 * under the size limit, then derives the length byte from the finished text.
 */
#include "platform/audio/ICYMetadata.h"

#include <cctype>

#include "platform/audio/StationText.h"
#include "platform/audio/StreamTitleLimit.h"

namespace platform {
namespace {

bool isKeyChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// True when a `Key='` starts at `pos`.
bool fieldStartsAt(std::string_view s, size_t pos) {
    size_t i = pos;
    while (i < s.size() && isKeyChar(s[i])) ++i;
    return i > pos && i + 1 < s.size() && s[i] == '=' && s[i + 1] == '\'';
}

// Where the value that begins at `start` ends (the index of its closing quote).
size_t valueEnd(std::string_view s, size_t start) {
    size_t candidate = std::string_view::npos;
    for (size_t q = s.find("';", start); q != std::string_view::npos; q = s.find("';", q + 1)) {
        candidate = q;
        // In `a';b';StreamUrl='x';` the first `';` is followed by b, which opens no field, so the
        // value runs on to the second and is `a';b`.
        if (q + 2 >= s.size() || fieldStartsAt(s, q + 2)) return q;
    }
    if (candidate != std::string_view::npos) return candidate;
    // Some servers drop the final semicolon, or the block is cut short.
    const size_t lastQuote = s.rfind('\'');
    // The opening quote sits at start - 1; finding only that one means the value was never closed,
    // so it takes the rest.
    return lastQuote >= start ? lastQuote : s.size();
}

}  // namespace

ICYMetadata parseICYMetadataBlock(std::string_view body) {
    const size_t end = body.find_last_not_of('\0');
    body = end == std::string_view::npos ? std::string_view{} : body.substr(0, end + 1);
    // A NUL inside the text ends it; what follows is padding or garbage.
    body = body.substr(0, body.find('\0'));

    ICYMetadata result;
    size_t pos = 0;
    while (pos < body.size()) {
        while (pos < body.size() && (body[pos] == ';' || body[pos] == ' ' || body[pos] == '\r' ||
                                     body[pos] == '\n'))
            ++pos;
        if (!fieldStartsAt(body, pos)) break;
        const size_t eq = body.find('=', pos);
        const std::string_view key = body.substr(pos, eq - pos);
        const size_t start = eq + 2;
        const size_t close = valueEnd(body, start);
        const std::string value = decodeStationText(body.substr(start, close - start));
        if (key == "StreamTitle" && !result.streamTitle) result.streamTitle = value;
        if (key == "StreamUrl" && !result.streamUrl) result.streamUrl = value;
        // An unclosed value has close == body.size(), which puts pos past the end and stops the
        // loop.
        pos = close + 1;
    }
    return result;
}

std::vector<uint8_t> encodeICYMetadataBlock(const ICYMetadata& metadata) {
    std::string text;
    auto add = [&text](std::string_view key, const std::optional<std::string>& value) {
        if (!value) return;
        const size_t overhead = key.size() + 4;  // ='  ';
        if (text.size() + overhead > kICYMaxMetadataBlockSize) return;
        text.append(key).append("='");
        // The 2 reserves room for the closing `';`. After `StreamTitle='` (13 bytes) a title gets
        // at most 4080 - 13 - 2 = 4065 bytes.
        text.append(cutUTF8(*value, kICYMaxMetadataBlockSize - text.size() - 2)).append("';");
    };
    add("StreamTitle", metadata.streamTitle);
    add("StreamUrl", metadata.streamUrl);

    // Rounds up: 27 bytes of text make 2 blocks, so 33 bytes with the length byte; 4080 make 255.
    const size_t blocks = (text.size() + 15) / 16;
    std::vector<uint8_t> out;
    out.reserve(1 + blocks * 16);
    out.push_back(static_cast<uint8_t>(blocks));
    out.insert(out.end(), text.begin(), text.end());
    out.resize(1 + blocks * 16, 0);
    return out;
}

}  // namespace platform
