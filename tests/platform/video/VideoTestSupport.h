#pragma once
// What the video tests share: the videos made at build time, a loopback HTTP server over their
// folder (ranges answered, other files 404), and a bounded pump of the main run loop.

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/RunLoop.h"

namespace videotest {

inline std::string videoPath(const std::string& name) { return std::string(SONVALE_TEST_VIDEOS) + "/" + name; }

inline std::vector<uint8_t> videoBytes(const std::string& name) {
    std::ifstream in(videoPath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Real decoding runs on GStreamer's threads: pump until `condition` holds, at most `seconds`.
inline bool runUntil(const std::function<bool()>& condition, double seconds = 20) {
    return platform::RunLoop::main().runUntil(condition, seconds);
}

// Serves the test videos, and "/garbage.mp4" as bytes of no format, on a free loopback port.
// "/gated/<video>" serves a video whose bytes go out only as far as the test has opened the gate
// (openGateTo, a file offset, shared by every download of it; closed at first), so that a
// download stays in progress until the test lets it go on.
// Keeps the path and "Range" header of every request it answered (a gated one when it arrives).
class VideoServer {
public:
    struct Request {
        std::string path, range;
    };

    VideoServer() {
        server_.set_mount_point("/", SONVALE_TEST_VIDEOS);
        server_.set_logger([this](const httplib::Request& request, const httplib::Response&) {
            if (request.path.rfind("/gated/", 0) == 0) return;
            std::lock_guard lock(mutex_);
            requests_.push_back({request.path, request.get_header_value("Range")});
        });
        server_.Get("/garbage.mp4", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(40000, '\x5a'), "video/mp4");
        });
        server_.Get(R"(/gated/([\w.]+))", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex_);
                requests_.push_back({request.path, request.get_header_value("Range")});
            }
            auto bytes = std::make_shared<std::vector<uint8_t>>(videoBytes(request.matches[1]));
            if (bytes->empty()) {
                response.status = 404;
                return;
            }
            response.set_content_provider(
                bytes->size(), "video/mp4", [this, bytes](size_t offset, size_t length, httplib::DataSink& sink) {
                    std::unique_lock lock(gateMutex_);
                    // A download its client left stops waiting.
                    while (!stopping_ && gate_ <= offset) {
                        if (!sink.is_writable()) return false;
                        gateMoved_.wait_for(lock, std::chrono::milliseconds(50));
                    }
                    if (stopping_) return false;
                    const size_t end = std::min(offset + length, gate_);
                    lock.unlock();
                    return sink.write(reinterpret_cast<const char*>(bytes->data()) + offset, end - offset);
                });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the loop runs is lost, and the destructor would wait on accept forever.
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~VideoServer() {
        {
            std::lock_guard lock(gateMutex_);
            stopping_ = true;
        }
        gateMoved_.notify_all();
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Lets the gated videos' bytes out up to (not including) `offset`; a lower offset holds back
    // what the downloads have not sent yet.
    void openGateTo(size_t offset) {
        {
            std::lock_guard lock(gateMutex_);
            gate_ = offset;
        }
        gateMoved_.notify_all();
    }
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    httplib::Server server_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::mutex gateMutex_;
    std::condition_variable gateMoved_;
    size_t gate_ = 0;         // guarded by gateMutex_
    bool stopping_ = false;   // guarded by gateMutex_
    int port_ = 0;
    std::thread thread_;
};

}  // namespace videotest
