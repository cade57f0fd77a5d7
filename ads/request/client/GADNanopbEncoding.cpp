/*
 * Encodes a nanopb message to dot-padded web-safe Base64, with string fields written by a callback
 * that reads the caller's text.
 */
#include "ads/request/client/GADNanopbEncoding.h"

#include <cstdint>
#include <vector>

#include "ads/core/util/GADBase64.h"

namespace {

bool encodeString(pb_ostream_t* stream, const pb_field_t* field, void* const* arg) {
    const auto* text = static_cast<const std::string*>(*arg);
    return pb_encode_tag_for_field(stream, field) &&
           pb_encode_string(stream, reinterpret_cast<const pb_byte_t*>(text->data()), text->size());
}

}  // namespace

void GADSetStringCallback(pb_callback_t& field, const std::string& text) {
    field.funcs.encode = &encodeString;
    // Stores a pointer and not a copy, so the text must outlive the encoding.
    field.arg = const_cast<std::string*>(&text);
}

std::optional<std::string> GADEncodeMessageToText(const pb_msgdesc_t* fields, const void* message) {
    size_t size = 0;
    // Sizing runs the callbacks once and encoding runs them again, so the text must not change in
    // between. An empty message gives none.
    if (!pb_get_encoded_size(&size, fields, message) || size == 0) return std::nullopt;
    std::vector<uint8_t> bytes(size);
    pb_ostream_t stream = pb_ostream_from_buffer(bytes.data(), bytes.size());
    if (!pb_encode(&stream, fields, message)) return std::nullopt;
    bytes.resize(stream.bytes_written);
    return GADWebSafeBase64EncodedStringDotPadded(bytes);
}
