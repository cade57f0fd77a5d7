#pragma once
// The text that a settings value is kept as in the stores' files: text as it is, a number as its
// decimal text, an array or dictionary as its JSON text (so that the container getters read it
// back). Stateless and thread-safe.

#include <string>

#include "platform/foundation/Value.h"

std::string GADSettingsValueText(const platform::Value& value);
