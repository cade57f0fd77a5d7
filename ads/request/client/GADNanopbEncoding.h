#pragma once
// What the record encoders share on top of nanopb: text fields written from C++ strings through
// encode callbacks, and a finished message as dot-padded web-safe Base64 text. For the .cpp
// files of this folder only (it brings in nanopb's header).

#include <optional>
#include <string>

#include <pb_encode.h>

// Points the callback field at `text`, which must outlive the encoding.
void GADSetStringCallback(pb_callback_t& field, const std::string& text);

// The message's text, or none when it encodes to nothing or fails.
std::optional<std::string> GADEncodeMessageToText(const pb_msgdesc_t* fields, const void* message);
