#pragma once
// The device's disk figures as the cache reports give them: {"disk_free_bytes",
// "disk_total_bytes"} in bytes. None (with an error event) when the file system cannot be asked.

#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

std::optional<platform::Value::Dictionary> GADDiskSpaceSignals(platform::Error* error = nullptr);
