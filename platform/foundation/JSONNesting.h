#pragma once
// A check of a JSON text's nesting against what Value::fromJSON reads (512 levels), for texts too
// large to read twice: only brackets outside strings are looked at and nothing is built.

#include <string_view>

namespace platform {

// Whether Value::fromJSON would refuse the text for its nesting alone.
bool jsonNestsTooDeeply(std::string_view text);

}  // namespace platform
