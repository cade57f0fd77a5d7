/*
 * Makes station streams in memory and serves them through a stream source factory that looks names
 * up in one table guarded by a mutex. The first registration also installs the factory, so a name
 * has to be registered before its URL is opened.
 */
#include "TestStreams.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/core/RunLoop.h"

namespace audiotest {
namespace {

// Tests never need a loudspeaker.
const bool kSilent = [] {
    // The last argument makes this replace a value already set in the environment.
    setenv("SONVALE_AUDIO_OUTPUT", "silent", 1);
    return true;
}();

std::mutex& mutex() {
    static std::mutex m;
    return m;
}

// Callers hold mutex() for as long as they use the returned reference.
std::map<std::string, platform::MemoryStreamSource::Contents>& streams() {
    // Never destroyed: streaming threads may still read it while the test program exits.
    static auto* s = new std::map<std::string, platform::MemoryStreamSource::Contents>();
    return *s;
}

}  // namespace

std::vector<uint8_t> stationBytes(double seconds, size_t metaint, std::vector<devserver::TitleChange> titles) {
    devserver::StationStream::Options options;
    options.metaint = metaint;
    options.titles = std::move(titles);
    devserver::StationStream stream(options);
    return stream.next(seconds);
}

platform::MemoryStreamSource::Contents stationContents(double seconds, size_t metaint,
                                                       std::vector<devserver::TitleChange> titles) {
    devserver::StationStream::Options options;
    options.metaint = metaint;
    options.titles = std::move(titles);
    // Headers and bytes come from the same stream object, so the interval announced is the one the
    // bytes were made with.
    devserver::StationStream stream(options);
    platform::MemoryStreamSource::Contents contents;
    // Content-Type alone is stored under a lower-case key; other headers keep the name the station
    // gives them.
    for (const auto& [name, value] : stream.responseHeaders()) contents.response.headers[name == "Content-Type" ? "content-type" : name] = value;
    contents.bytes = stream.next(seconds);
    return contents;
}

std::string serveFromMemory(const std::string& name, platform::MemoryStreamSource::Contents contents) {
    (void)kSilent;
    static std::once_flag once;
    std::call_once(once, [] {
        platform::registerStreamSourceFactory(
            "memory", [](const std::string& url, const platform::StreamRequestHeaders&) -> std::shared_ptr<platform::StreamSource> {
                std::lock_guard lock(mutex());
                const auto it = streams().find(url.substr(std::string("memory://").size()));
                if (it == streams().end()) return nullptr;
                return platform::MemoryStreamSource::make(it->second);
            });
    });
    std::lock_guard lock(mutex());
    streams()[name] = std::move(contents);
    return "memory://" + name;
}

bool runUntil(const std::function<bool()>& condition, double seconds) {
    return platform::RunLoop::main().runUntil(condition, seconds);
}

}  // namespace audiotest
