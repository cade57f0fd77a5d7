#pragma once
// What an opening of the ad inspector reports when it ends: nothing when the inspector closed
// normally, else the error that refused or closed it.

#include <functional>
#include <optional>

#include "platform/foundation/Error.h"

using GADInspectorCompletion = std::function<void(std::optional<platform::Error> error)>;
