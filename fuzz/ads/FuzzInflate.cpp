// The raw-DEFLATE inflater: any bytes either inflate or are refused, never crash; what inflates
// deflates and inflates back to itself.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ads/core/util/GADInflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
