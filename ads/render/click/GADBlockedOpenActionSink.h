#pragma once
// Where a blocked open action is told to the SDK Core page ("navigationBlocked"). The owner of the
// SDK Core context installs the handler; until one is installed, reports go nowhere, as when no
// page is active.

#include <functional>

#include "platform/foundation/Value.h"

using GADBlockedOpenActionHandler = std::function<void(const platform::Value::Dictionary& parameters)>;

// Replaces the process-wide handler (null: none). Thread-safe.
void GADSetBlockedOpenActionHandler(GADBlockedOpenActionHandler handler);
// Calls the handler without waiting for the page's answer.
void GADNotifyBlockedOpenAction(const platform::Value::Dictionary& parameters);
