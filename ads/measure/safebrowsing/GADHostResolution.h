#pragma once
// The first address of a host name, as text ("192.0.2.1", "2001:db8::1"), resolved off the
// calling thread: the system's resolver blocks for as long as the name servers take. Failures
// are internal errors of code 12.

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

using GADHostResolutionCompletion = std::function<void(std::optional<std::string> address, std::optional<platform::Error> error)>;

// The completion runs once, on the default global queue.
void GADResolveIPAddressesOfHostAsync(const std::optional<std::string>& host, GADHostResolutionCompletion completion);
