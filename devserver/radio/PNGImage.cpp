/*
 * Builds a PNG in memory: the pixel rows are laid out raw, compressed with zlib and wrapped in the
 * three chunks that a minimal file needs. The colour can come from a hash of a name, so equal
 * names and sizes describe the same picture.
 */
#include "devserver/radio/PNGImage.h"

#include <zlib.h>

#include <algorithm>

namespace devserver {
namespace {

// PNG integers have the high byte first: 300 is written as 00 00 01 2C.
void appendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The length field counts the data alone, while the CRC covers the type and the data, hence the
// remembered typeStart.
void appendChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    appendBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t typeStart = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + typeStart, static_cast<uInt>(out.size() - typeStart));
    appendBigEndian(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::vector<uint8_t> solidPNG(int width, int height, RGB colour) {
    width = std::clamp(width, 1, 2048);
    height = std::clamp(height, 1, 2048);

    std::vector<uint8_t> raw;
    // Each row is one filter byte plus three bytes a pixel: 300 x 300 takes 300 * 901 = 270300
    // bytes.
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            raw.push_back(colour.red);
            raw.push_back(colour.green);
            raw.push_back(colour.blue);
        }
    }
    // compressBound gives the worst-case size, so the output fits; compress2 then sets
    // compressedSize to the bytes used, and the buffer is cut to that.
    uLongf compressedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> compressed(compressedSize);
    compress2(compressed.data(), &compressedSize, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
    compressed.resize(compressedSize);

    std::vector<uint8_t> header;
    appendBigEndian(header, static_cast<uint32_t>(width));
    appendBigEndian(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter set, no interlace

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}

RGB colourForName(std::string_view name) {
    // FNV-1a: stable across runs and machines.
    uint32_t hash = 2166136261u;
    // The unsigned product wraps at 32 bits, as FNV expects, and the low three bytes become the
    // colour. An empty name keeps the start value 0x811C9DC5, giving red C5, green 9D, blue 1C.
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return {static_cast<uint8_t>(hash), static_cast<uint8_t>(hash >> 8), static_cast<uint8_t>(hash >> 16)};
}

}  // namespace devserver
