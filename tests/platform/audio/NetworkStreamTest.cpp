// A station served over loopback HTTP and fetched through URLSession, as the player fetches
// real stations.
#include <httplib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "TestStreams.h"
#include "platform/audio/AVPlayer.h"
#include "platform/audio/AVPlayerItem.h"
#include "platform/audio/AVPlayerItemMetadataOutput.h"
#include "platform/audio/AVURLAsset.h"
#include "platform/core/DispatchQueue.h"

namespace {

using namespace platform;

class LoopbackStation {
public:
    LoopbackStation() {
        // Titles only for listeners that ask for them, as stations do.
        server_.Get("/live", [this](const httplib::Request& request, httplib::Response& response) {
            const bool wantsTitles = request.get_header_value("Icy-MetaData") == "1";
            {
                std::lock_guard lock(mutex_);
                icyHeaders_.push_back(request.get_header_value("Icy-MetaData"));
            }
            serve(response, wantsTitles ? 4000 : 0, 2.0, /*dropAfter=*/0);
        });
        server_.Get("/plain", [this](const httplib::Request&, httplib::Response& response) { serve(response, 0, 1.5, 0); });
        server_.Get("/drops", [this](const httplib::Request&, httplib::Response& response) { serve(response, 4000, 3.0, 20000); });
        // One request per connection, so that stopping never waits for an idle keep-alive.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~LoopbackStation() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<std::string> icyHeaders() {
        std::lock_guard lock(mutex_);
        return icyHeaders_;
    }

private:
    // Serves `seconds` of station; with dropAfter > 0 the connection breaks after that many bytes.
    static void serve(httplib::Response& response, size_t metaint, double seconds, size_t dropAfter) {
        devserver::StationStream stream({.metaint = metaint, .titles = {{0, "Loop Artist - First"}, {1.0, "Loop Artist - Second"}}});
        for (const auto& [name, value] : stream.responseHeaders())
            if (name != "Content-Type") response.set_header(name, value);
        auto bytes = std::make_shared<std::vector<uint8_t>>(stream.next(seconds));
        response.set_chunked_content_provider("audio/mpeg", [bytes, dropAfter](size_t offset, httplib::DataSink& sink) {
            const size_t end = dropAfter ? std::min(dropAfter, bytes->size()) : bytes->size();
            if (offset >= end) {
                if (dropAfter) return false;  // break the connection mid-stream
                sink.done();
                return true;
            }
            const size_t n = std::min<size_t>(4096, end - offset);
            return sink.write(reinterpret_cast<const char*>(bytes->data() + offset), n);
        });
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> icyHeaders_;
};

struct NetworkPlayback {
    std::shared_ptr<AVPlayerItem> item;
    std::shared_ptr<AVPlayer> player;
    std::shared_ptr<audiotest::Titles> titles = std::make_shared<audiotest::Titles>();
    explicit NetworkPlayback(const std::string& url) {
        item = AVPlayerItem::make(AVURLAsset::make(*URL::fromString(url)));
        auto output = AVPlayerItemMetadataOutput::make();
        output->setDelegate(titles, DispatchQueue::main());
        item->addOutput(output);
        player = AVPlayer::make(item);
        player->play();
    }
};

TEST(NetworkStream, AsksForTitlesAndPlaysThemInOrder) {
    LoopbackStation station;
    NetworkPlayback p(station.url("/live"));
    ASSERT_TRUE(audiotest::runUntil([&] { return p.titles->seen.size() >= 2 || p.item->status() == AVPlayerItemStatus::Failed; }));
    EXPECT_EQ(p.titles->seen, (std::vector<std::string>{"Loop Artist - First", "Loop Artist - Second"}));
    EXPECT_EQ(station.icyHeaders(), std::vector<std::string>{"1"});
}

TEST(NetworkStream, PlaysPlainStreamsAndFailsDroppedOnes) {
    LoopbackStation station;
    struct Case {
        const char* path;
        bool readyFirst;
        const char* descriptionPart;
        bool titles;
    };
    const Case cases[] = {
        {"/plain", true, "ended", false},
        {"/drops", true, "interrupted", true},
        {"/missing", false, "404", false},
    };
    for (const auto& c : cases) {
        NetworkPlayback p(station.url(c.path));
        bool wasReady = false;
        ASSERT_TRUE(audiotest::runUntil([&] {
            wasReady = wasReady || p.item->status() == AVPlayerItemStatus::ReadyToPlay;
            return p.item->status() == AVPlayerItemStatus::Failed;
        })) << c.path;
        EXPECT_EQ(wasReady, c.readyFirst) << c.path;
        EXPECT_NE(p.item->error()->localizedDescription().find(c.descriptionPart), std::string::npos)
            << c.path << ": " << p.item->error()->localizedDescription();
        EXPECT_EQ(!p.titles->seen.empty(), c.titles) << c.path;
        EXPECT_EQ(p.player->timeControlStatus(), AVPlayerTimeControlStatus::Paused) << c.path;
    }
}

}  // namespace
