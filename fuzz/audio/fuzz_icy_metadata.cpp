// ICY metadata from a station: block bodies, and whole interleaved streams re-written by the
// text normalizer. Whatever the bytes, titles come out as UTF-8, blocks stay within their size
// limit, the audio passes through unchanged, and a block the normalizer writes reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/audio/ICYMetadata.h"
#include "platform/audio/ICYStreamReader.h"
#include "platform/audio/ICYTextNormalizer.h"
#include "platform/util/TextEncoding.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void checkMetadata(const platform::ICYMetadata& m) {
    if (m.streamTitle) check(platform::isValidUTF8(*m.streamTitle));
    if (m.streamUrl) check(platform::isValidUTF8(*m.streamUrl));
}

std::string_view bodyOf(const std::vector<uint8_t>& block) {
    return {reinterpret_cast<const char*>(block.data() + 1), block.size() - 1};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // One block body.
    const platform::ICYMetadata parsed = platform::parseICYMetadataBlock(text);
    checkMetadata(parsed);
    const std::vector<uint8_t> block = platform::encodeICYMetadataBlock(parsed);
    check(block.size() == 1 + size_t(block[0]) * 16 && block.size() - 1 <= platform::kICYMaxMetadataBlockSize);
    const platform::ICYMetadata again = platform::parseICYMetadataBlock(bodyOf(block));
    checkMetadata(again);
    if (block.size() - 1 + 16 < platform::kICYMaxMetadataBlockSize) check(again == parsed);

    // A whole stream: the first byte picks the interval, chunk sizes come from the data too.
    if (size < 2) return 0;
    const size_t interval = 1 + data[0] % 64;
    const size_t chunk = 1 + data[1] % 97;
    const uint8_t* stream = data + 2;
    const size_t length = size - 2;

    std::vector<uint8_t> audioIn;
    platform::ICYStreamReader reader(
        interval, [&](const uint8_t* d, size_t n) { audioIn.insert(audioIn.end(), d, d + n); }, nullptr);
    reader.feed(stream, length);

    std::vector<uint8_t> output;
    platform::ICYTextNormalizer normalizer(interval, [&](const uint8_t* d, size_t n) { output.insert(output.end(), d, d + n); });
    for (size_t i = 0; i < length; i += chunk) normalizer.feed(stream + i, std::min(chunk, length - i));

    std::vector<uint8_t> audioOut;
    platform::ICYStreamReader rewritten(
        interval, [&](const uint8_t* d, size_t n) { audioOut.insert(audioOut.end(), d, d + n); },
        [](std::string_view body) {
            check(platform::isValidUTF8(body.substr(0, body.find('\0'))));
            checkMetadata(platform::parseICYMetadataBlock(body));
        });
    rewritten.feed(output.data(), output.size());
    check(audioOut == audioIn);
    return 0;
}
