#pragma once
// The first address of a host name, as text ("192.0.2.1", "2001:db8::1"), resolved off the
// calling thread: the system's resolver blocks for as long as the name servers take. Failures
// are internal errors of code 12 whose text says which step failed.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"

using GADHostResolutionCompletion = std::function<void(std::optional<std::string> address, std::optional<platform::Error> error)>;

// The completion runs once, on the default global queue.
void GADResolveIPAddressesOfHostAsync(const std::optional<std::string>& host, GADHostResolutionCompletion completion);

// The outcome of one resolution of `host` given the resolver's answer: its first address, or
// the error of the step that failed (the resolver refused the name, or named no address).
std::pair<std::optional<std::string>, std::optional<platform::Error>> GADHostResolutionOutcome(
    const std::string& host, const std::vector<std::string>& addresses, const std::optional<platform::Error>& resolverError);
