// The raw-DEFLATE inflater: any bytes either inflate or are refused, never crash; what inflates
// deflates and inflates back to itself.
//
// The size limit is held at its edge too. The first input of a process whose first byte is 0xFF
// (the reserved block type, so never a stream of its own) is the payload of two streams of
// stored blocks: the one of exactly 10,485,760 bytes must inflate to that payload and its
// filler, the one of a byte more must be refused. Fuzz inputs are far shorter than the limit,
// so nothing else reaches it.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "ads/core/util/GADInflate.h"

namespace {

constexpr uint8_t kLimitCaseMarker = 0xFF;
constexpr size_t kStoredBlockBytes = 65535;

// Stored blocks, each a header byte, the length and its complement, then the bytes as they are,
// filled with 'a' and exactly `length` bytes long in all.
std::vector<uint8_t> filledStoredStream(size_t length) {
    std::vector<uint8_t> stream;
    stream.reserve(length);
    for (size_t left = length; left > 0; left = length - stream.size()) {
        const bool final = left - 5 <= kStoredBlockBytes;
        const size_t bytes = final ? left - 5 : std::min(kStoredBlockBytes, left - 10);
        const uint8_t header[5] = {final ? uint8_t{1} : uint8_t{0}, static_cast<uint8_t>(bytes),
                                   static_cast<uint8_t>(bytes >> 8), static_cast<uint8_t>(~bytes),
                                   static_cast<uint8_t>(~bytes >> 8)};
        stream.insert(stream.end(), header, header + 5);
        stream.resize(stream.size() + bytes, 'a');
    }
    return stream;
}

// The payload goes at the start of the first block (fuzz inputs are shorter than a block).
void checkLimitEdge(const uint8_t* payload, size_t size) {
    size = std::min(size, kStoredBlockBytes);
    std::vector<uint8_t> atLimit = filledStoredStream(10485760);
    std::vector<uint8_t> aboveLimit = filledStoredStream(10485761);
    std::copy_n(payload, size, atLimit.begin() + 5);
    std::copy_n(payload, size, aboveLimit.begin() + 5);

    std::optional<std::vector<uint8_t>> inflated = GADInflateData(atLimit.data(), atLimit.size());
    if (!inflated || inflated->size() != 10484960 || !std::equal(payload, payload + size, inflated->begin())) std::abort();
    if (GADInflateData(aboveLimit.data(), aboveLimit.size())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] == kLimitCaseMarker) {
        // Once per process: the two streams cost 20 MiB of work, and the payload hardly matters.
        static bool checked = false;
        if (!checked) checkLimitEdge(data + 1, size - 1);
        checked = true;
        return 0;
    }
    std::optional<std::vector<uint8_t>> inflated = GADInflateData(data, size);
    if (!inflated || inflated->empty()) return 0;

    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
    std::vector<uint8_t> compressed(deflateBound(&stream, inflated->size()) + 16);
    stream.next_in = inflated->data();
    stream.avail_in = static_cast<uInt>(inflated->size());
    stream.next_out = compressed.data();
    stream.avail_out = static_cast<uInt>(compressed.size());
    int status = deflate(&stream, Z_FINISH);
    compressed.resize(compressed.size() - stream.avail_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) std::abort();
    std::optional<std::vector<uint8_t>> again = GADInflateData(compressed.data(), compressed.size());
    if (!again || *again != *inflated) std::abort();
    return 0;
}
