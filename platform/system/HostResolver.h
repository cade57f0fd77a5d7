#pragma once
// Resolves a host name to its addresses off the calling thread (the system's resolver blocks, for
// as long as the name servers take), and hands the answer to a queue.
//
// The completion runs exactly once, on the given queue, with the numeric addresses in the
// resolver's order (duplicates removed), or with an Error in the domain "kCFErrorDomainCFNetwork"
// whose user info "kCFGetAddrInfoFailureKey" holds the resolver's failure code.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace platform {

class DispatchQueue;

class HostResolver {
public:
    using Completion = std::function<void(std::vector<std::string> addresses, std::optional<Error> error)>;

    static void resolve(std::string host, std::shared_ptr<DispatchQueue> queue, Completion completion);
};

}  // namespace platform
