/*
 * Runs the blocking getaddrinfo on a global utility queue, turns its result into address texts or
 * an error, and posts that to the caller's queue, where the completion is called.
 */
#include "platform/system/HostResolver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include "platform/core/DispatchQueue.h"

namespace platform {
namespace {

// On failure only the error is set. On success the error is empty, and the addresses can be empty
// too if no entry is IPv4 or IPv6.
struct Answer {
    std::vector<std::string> addresses;
    std::optional<Error> error;
};

Answer lookUp(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver may list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // An empty host is passed as null; with the service null as well, getaddrinfo fails, so the
    // caller gets an error rather than an address.
    int status = getaddrinfo(host.empty() ? nullptr : host.c_str(), nullptr, &hints, &list);
    Answer answer;
    if (status != 0) {
        answer.error = Error("kCFErrorDomainCFNetwork", 2,
                             {{"kCFGetAddrInfoFailureKey", Value(static_cast<int64_t>(status))},
                              {"NSLocalizedDescription", Value(std::string(gai_strerror(status)))}});
        return answer;
    }
    for (addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw = nullptr;
        if (entry->ai_family == AF_INET) raw = &reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr;
        else if (entry->ai_family == AF_INET6) raw = &reinterpret_cast<sockaddr_in6*>(entry->ai_addr)->sin6_addr;
        if (raw == nullptr || inet_ntop(entry->ai_family, raw, text, sizeof text) == nullptr) continue;
        // A linear search keeps the first occurrence and with it the resolver's order.
        if (std::find(answer.addresses.begin(), answer.addresses.end(), text) == answer.addresses.end()) {
            answer.addresses.emplace_back(text);
        }
    }
    freeaddrinfo(list);
    return answer;
}

}  // namespace

void HostResolver::resolve(std::string host, std::shared_ptr<DispatchQueue> queue, Completion completion) {
    DispatchQueue::global(QoS::Utility)->async(
        [host = std::move(host), queue = std::move(queue), completion = std::move(completion)]() mutable {
            // Shared so that the inner closure, whose own captures are const, can still move the
            // results out.
            auto answer = std::make_shared<Answer>(lookUp(host));
            queue->async([answer, completion = std::move(completion)] {
                completion(std::move(answer->addresses), std::move(answer->error));
            });
        });
}

}  // namespace platform
