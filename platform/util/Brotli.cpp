/*
 * Compresses a buffer with a single encoder call and decompresses one through a streaming decoder.
 * Compression can size its output beforehand from a bound or the caller's capacity. Decompression
 * cannot know its size, so it collects fixed chunks and checks the limit before each is appended.
 */
#include "platform/util/Brotli.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <memory>

namespace platform {

std::optional<std::vector<uint8_t>> brotliCompress(std::span<const uint8_t> input, std::optional<size_t> capacity,
                                                   int quality) {
    size_t size = capacity ? *capacity : BrotliEncoderMaxCompressedSize(input.size());
    if (!capacity && size == 0) {
        // The bound is 0 when the input is too large for it to be computed.
        return std::nullopt;
    }
    // At least one byte is allocated so that data() points to real storage even for a capacity of
    // 0; the encoder is still told the true size.
    std::vector<uint8_t> out(std::max<size_t>(size, 1));
    if (BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
                              input.data(), &size, out.data()) != BROTLI_TRUE) {
        return std::nullopt;
    }
    // The encoder has replaced `size` with the number of bytes written.
    out.resize(size);
    return out;
}

std::optional<std::vector<uint8_t>> brotliDecompress(std::span<const uint8_t> input, size_t maxOutputSize) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) {
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    size_t availableIn = input.size();
    const uint8_t* nextIn = input.data();
    uint8_t chunk[16384];
    while (true) {
        size_t availableOut = sizeof chunk;
        uint8_t* nextOut = chunk;
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(decoder.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
        const size_t produced = sizeof chunk - availableOut;
        // Since out.size() never exceeds the limit, the subtraction cannot wrap. With a limit of
        // 20000 and 16384 bytes stored, the next chunk may add 3616.
        if (produced > maxOutputSize - out.size()) {
            return std::nullopt;
        }
        out.insert(out.end(), chunk, chunk + produced);
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                if (availableIn != 0) {
                    return std::nullopt;
                }
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                // Goes round the outer loop with an empty chunk, while `nextIn` and `availableIn`
                // keep their place in the input.
                continue;
            // The whole input was offered from the start, so a wish for more means the stream is
            // cut short.
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            case BROTLI_DECODER_RESULT_ERROR:
                return std::nullopt;
        }
    }
}

}  // namespace platform
