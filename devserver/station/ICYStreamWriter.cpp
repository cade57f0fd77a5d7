/*
 * Copies audio through while counting down to the next metadata boundary, and inserts a block
 * whenever the count reaches zero. The countdown lives in the object, so audio may arrive in
 * pieces of any size.
 */
#include "devserver/station/ICYStreamWriter.h"

#include <algorithm>
#include <stdexcept>

namespace devserver {

ICYStreamWriter::ICYStreamWriter(size_t metaint, TitleRepeat repeat)
    : metaint_(metaint), repeat_(repeat), untilMetadata_(metaint) {
    if (metaint == 0) throw std::invalid_argument("metaint must be positive");
}

void ICYStreamWriter::setTitle(std::string titleBytes) {
    if (titleBytes != title_) titleSent_ = false;
    title_ = std::move(titleBytes);
}

std::vector<uint8_t> ICYStreamWriter::metadataBlock(const std::string& titleBytes) {
    constexpr size_t kMaxBody = 255 * 16;
    std::string body = "StreamTitle='";
    // Cuts the title, not the closing quote and semicolon: 4080 - 13 - 2 leaves 4065 bytes for it,
    // so the unit count stays within one byte.
    body += titleBytes.substr(0, kMaxBody - body.size() - 2);
    body += "';";
    // Rounds up to whole units: a 6-byte title gives a 21-byte body, 2 units and a 33-byte block.
    const size_t units = (body.size() + 15) / 16;
    std::vector<uint8_t> block;
    block.reserve(1 + units * 16);
    block.push_back(static_cast<uint8_t>(units));
    block.insert(block.end(), body.begin(), body.end());
    block.resize(1 + units * 16, 0);
    return block;
}

void ICYStreamWriter::write(const uint8_t* audio, size_t size, std::vector<uint8_t>& out) {
    while (size > 0) {
        const size_t n = std::min(size, untilMetadata_);
        out.insert(out.end(), audio, audio + n);
        audio += n;
        size -= n;
        untilMetadata_ -= n;
        // The block follows the boundary byte at once, so a title must be set before the write
        // that reaches it.
        if (untilMetadata_ == 0) {
            if (repeat_ == TitleRepeat::EveryBlock || !titleSent_) {
                const std::vector<uint8_t> block = metadataBlock(title_);
                out.insert(out.end(), block.begin(), block.end());
                titleSent_ = true;
            } else {
                out.push_back(0);
            }
            untilMetadata_ = metaint_;
        }
    }
}

}  // namespace devserver
