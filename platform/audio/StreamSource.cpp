/*
 * Chooses the source for a URL by its scheme: a registered factory first, then the network source
 * for http and https, else none. Schemes and header names are looked up in lower case. The factory
 * table is shared by the whole process and guarded by its own mutex.
 */
#include "platform/audio/StreamSource.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace platform {
namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

struct Registry {
    std::mutex mutex;
    std::map<std::string, StreamSourceFactory> factories;
};

Registry& registry() {
    // Never destroyed, so lookups made during static destruction still work.
    static auto* r = new Registry;
    return *r;
}

}  // namespace

// Declared here instead of in a header; NetworkStreamSource.cpp defines it.
std::shared_ptr<StreamSource> makeNetworkStreamSource(const std::string& url,
                                                      const StreamRequestHeaders& requestHeaders);

std::optional<std::string> StreamResponse::header(const std::string& name) const {
    const auto it = headers.find(lower(name));
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

void registerStreamSourceFactory(const std::string& scheme, StreamSourceFactory factory) {
    std::lock_guard lock(registry().mutex);
    if (factory)
        registry().factories[lower(scheme)] = std::move(factory);
    else
        registry().factories.erase(lower(scheme));
}

std::shared_ptr<StreamSource> makeStreamSource(const std::string& url,
                                               const StreamRequestHeaders& requestHeaders) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return nullptr;
    const std::string scheme = lower(url.substr(0, colon));
    StreamSourceFactory factory;
    {
        std::lock_guard lock(registry().mutex);
        const auto it = registry().factories.find(scheme);
        if (it != registry().factories.end()) factory = it->second;
    }
    // Called on a copy after the lock is released, so a factory may itself register factories or
    // make sources.
    if (factory) return factory(url, requestHeaders);
    if (scheme == "http" || scheme == "https") return makeNetworkStreamSource(url, requestHeaders);
    return nullptr;
}

}  // namespace platform
