#pragma once
// Where a player item's bytes come from. The player asks a source for the stream at a URL and
// hears back through a StreamSourceClient; the network source runs on URLSession, and a source
// can be registered for a URL scheme (an in-memory stream for tests and benchmarks).
//
// Contract for sources: the client's calls come from any one thread at a time, in this order:
// one didReceiveResponse, any number of didReceiveData, then exactly one didFinish (also after an
// early failure, without a response). After cancel() no call is made any more; cancel() may be
// called from any thread, more than once.
//
// Flow control: suspend() asks a started source to stop reading until resume(), which continues
// where the stream stopped, no byte lost or repeated; data already read may still arrive after
// suspend() returns. Both may be called from any thread, any number of times, also after cancel()
// (then they do nothing). A source that cannot pause keeps delivering: that is the default.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace platform {

struct StreamResponse {
    int statusCode = 200;
    std::map<std::string, std::string> headers;  // names in lower case
    // The value of a header (name in any case), if present.
    std::optional<std::string> header(const std::string& name) const;
};

class StreamSourceClient {
public:
    virtual ~StreamSourceClient() = default;
    virtual void streamDidReceiveResponse(const StreamResponse& response) = 0;
    virtual void streamDidReceiveData(const uint8_t* data, size_t size) = 0;
    // No error: the stream ended normally (for a live stream, that is still its end).
    virtual void streamDidFinish(const std::optional<Error>& error) = 0;
};

class StreamSource {
public:
    virtual ~StreamSource() = default;
    virtual void start(std::weak_ptr<StreamSourceClient> client) = 0;
    virtual void cancel() = 0;
    virtual void suspend() {}
    virtual void resume() {}
};

using StreamRequestHeaders = std::map<std::string, std::string>;
using StreamSourceFactory = std::function<std::shared_ptr<StreamSource>(
    const std::string& url, const StreamRequestHeaders& requestHeaders)>;

// Registers the factory used for URLs of `scheme` (lower case, without ':'); an empty factory
// removes it. "http" and "https" go to URLSession unless a factory is registered for them.
void registerStreamSourceFactory(const std::string& scheme, StreamSourceFactory factory);

// The source for a URL, or nullptr when no source can fetch it.
std::shared_ptr<StreamSource> makeStreamSource(const std::string& url,
                                               const StreamRequestHeaders& requestHeaders);

}  // namespace platform
