#pragma once
// What the video tests share: the videos made at build time, a loopback HTTP server over their
// folder (ranges answered, other files 404), and a bounded pump of the main run loop.

#include <httplib.h>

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
// Keeps the path and "Range" header of every request it answered.
class VideoServer {
public:
    struct Request {
        std::string path, range;
    };

    VideoServer() {
        server_.set_mount_point("/", SONVALE_TEST_VIDEOS);
        server_.set_logger([this](const httplib::Request& request, const httplib::Response&) {
            std::lock_guard lock(mutex_);
            requests_.push_back({request.path, request.get_header_value("Range")});
        });
        server_.Get("/garbage.mp4", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(40000, '\x5a'), "video/mp4");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the loop runs is lost, and the destructor would wait on accept forever.
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~VideoServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    httplib::Server server_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace videotest
