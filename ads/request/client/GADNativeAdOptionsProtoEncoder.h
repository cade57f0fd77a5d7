#pragma once
// Describes the native ad options of a signal dictionary as one protocol-buffer record, "nao",
// for requests whose ad types hold "native" while the setting "en_nao" is on. Booleans are
// written only when true. One object serves one encoding.

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class GADNativeAdOptionsProtoEncoder {
public:
    // Dot-padded web-safe Base64 of the record; none when not asked for or empty.
    std::optional<std::string> encodeSignals(const platform::Value::Dictionary& signals);

private:
    // The text field 6 points into, kept until encoding ends.
    std::string mediaOrientation_;
};
