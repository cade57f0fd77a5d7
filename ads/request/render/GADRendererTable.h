#pragma once
// The renderer table: the names a configuration's "renderers" list may hold, and the renderer
// class each stands for. Classes are found by name in platform::ClassRegistry, so a renderer
// class the process does not have counts as a name that is not in the table.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

// The 21 (name, class name) rows, in table order.
const std::vector<std::pair<std::string_view, std::string_view>>& GADRendererTable();

// The class name of the first name of "renderers" whose class exists; otherwise nothing, after
// the error event "No renderer available for keys: %@".
std::optional<std::string> GADRendererClassForAdConfiguration(const platform::Value::Dictionary& adConfiguration);
