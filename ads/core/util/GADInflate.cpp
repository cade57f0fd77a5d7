/*
 * Inflates a complete raw DEFLATE buffer in memory through a small stack window. A result is given
 * only when the stream ends exactly at the end of the input.
 */
#include "ads/core/util/GADInflate.h"

#include <zlib.h>

#include "ads/core/logging/GADEventLog.h"

std::optional<std::vector<uint8_t>> GADInflateData(const void* bytes, size_t length) {
    if (!bytes || length == 0) return std::nullopt;
    if (length > kGADMaximumInflateInputLength) {
        GADLogErrorEventWithFormat(nullptr, "Data too large for in-memory inflation. Find another solution.");
        return std::nullopt;
    }
    // Zeroed allocator fields make zlib use its default allocation functions.
    z_stream stream{};
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
    stream.avail_in = static_cast<uInt>(length);
    // Negative window bits select raw DEFLATE without header or checksum; 15 allows the full 32 KB
    // window.
    int status = inflateInit2(&stream, -15);
    if (status != Z_OK) {
        GADLogErrorEventWithFormat(nullptr, "Initialize failed. Status: %d", status);
        return std::nullopt;
    }
    std::vector<uint8_t> output;
    output.reserve(length * 4);
    unsigned char window[1024];
    do {
        stream.next_out = window;
        stream.avail_out = sizeof window;
        status = inflate(&stream, Z_NO_FLUSH);
        output.insert(output.end(), window, window + (sizeof window - stream.avail_out));
    } while (status == Z_OK);

    std::optional<std::vector<uint8_t>> result;
    if (status != Z_STREAM_END) {
        GADLogErrorEventWithFormat(nullptr, "Inflate failed. Status: %d. Message: %s", status,
                                   stream.msg ? stream.msg : "NULL");
    } else if (stream.avail_in > 0) {
        GADLogErrorEventWithFormat(nullptr, "Inflate failed. Extra data past end of stream. Remaining length: %ld",
                                   static_cast<long>(stream.avail_in));
    } else {
        result = std::move(output);
    }
    // Reached on success and on failure alike once initialisation has succeeded, as zlib's
    // internal state must be released in both cases.
    inflateEnd(&stream);
    return result;
}
