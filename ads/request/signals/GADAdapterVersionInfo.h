#pragma once
// The versions an adapter class (looked up by name) reports: {"adapter_version", "sdk_version"}
// as "major.minor.patch" texts where it answers them; empty for a class that is absent or
// conforms to neither adapter protocol.

#include <string>

#include "platform/foundation/Value.h"

platform::Value::Dictionary GADAdapterVersionInfo(const std::string& className);
