/*
 * Forwards audio bytes as they come and swaps each metadata body for one encoded again from its
 * parsed fields, through two callbacks given to the reader.
 */
#include "platform/audio/ICYTextNormalizer.h"

#include "platform/audio/ICYMetadata.h"

namespace platform {

// Both callbacks hold this, so the object must stay at one address.
ICYTextNormalizer::ICYTextNormalizer(size_t metadataInterval, Output output)
    : output_(std::move(output)),
      reader_(
          metadataInterval, [this](const uint8_t* data, size_t size) { output_(data, size); },
          [this](std::string_view body) {
              const std::vector<uint8_t> block = encodeICYMetadataBlock(parseICYMetadataBlock(body));
              output_(block.data(), block.size());
          }) {}

void ICYTextNormalizer::feed(const uint8_t* data, size_t size) { reader_.feed(data, size); }

}  // namespace platform
