// A station served over loopback HTTP and fetched through URLSession, as the player fetches
// real stations.
#include <httplib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "TestStreams.h"
#include "devserver/station/ICYStreamWriter.h"
#include "platform/audio/AVPlayer.h"
#include "platform/audio/AVPlayerItem.h"
#include "platform/audio/AVPlayerItemMetadataOutput.h"
#include "platform/audio/AVURLAsset.h"
#include "platform/audio/AudioPipeline.h"
#include "platform/audio/NetworkStreamSource.h"
#include "platform/core/DispatchQueue.h"

namespace {

using namespace platform;

constexpr size_t kFastMetaint = 8000;
const std::vector<std::string> kFastTitles = {"Fast Artist - One", "Fast Artist - Two", "Fast Artist - Three",
                                              "Fast Artist - Four", "Fast Artist - Five"};

// A minute of a 320 kbit/s station whose title changes every second for five seconds, made once:
// five seconds of audio repeated (each joint cuts a frame, which decoders skip), so that it is
// quick to make and far longer than anything a test lets arrive.
std::shared_ptr<const std::vector<uint8_t>> fastStationBytes() {
    static const auto bytes = [] {
        devserver::StationStream::Options options;
        options.metaint = 0;
        options.tone.bitrateKbps = 320;
        const std::vector<uint8_t> piece = devserver::StationStream(options).next(5.0);
        const size_t second = piece.size() / 5;
        devserver::ICYStreamWriter writer(kFastMetaint);
        auto out = std::make_shared<std::vector<uint8_t>>();
        for (size_t s = 0; s < 60; ++s) {
            writer.setTitle(kFastTitles[std::min(s, kFastTitles.size() - 1)]);
            writer.write(piece.data() + (s % 5) * second, second, *out);
        }
        return std::shared_ptr<const std::vector<uint8_t>>(std::move(out));
    }();
    return bytes;
}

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
        server_.Get("/plain", [](const httplib::Request&, httplib::Response& response) { serve(response, 0, 1.5, 0); });
        server_.Get("/drops", [](const httplib::Request&, httplib::Response& response) { serve(response, 4000, 3.0, 20000); });
        // A station that sends as fast as the connection goes, far faster than real time.
        server_.Get("/fast", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("icy-metaint", std::to_string(kFastMetaint));
            const auto bytes = fastStationBytes();
            response.set_chunked_content_provider("audio/mpeg", [bytes](size_t offset, httplib::DataSink& sink) {
                if (offset >= bytes->size()) {
                    sink.done();
                    return true;
                }
                const size_t n = std::min<size_t>(16384, bytes->size() - offset);
                return sink.write(reinterpret_cast<const char*>(bytes->data() + offset), n);
            });
        });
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
        // Playing before the item gets its stream: every byte of a fast station then meets a
        // playing item's flow control, never the looser hold of an item not yet asked to play.
        player = AVPlayer::make(nullptr);
        player->play();
        player->replaceCurrentItem(item);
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

namespace {

// Stands between the network source and the item: records every byte it passes on and every
// request to pause or go on.
class RecordingSource : public StreamSource,
                        public StreamSourceClient,
                        public std::enable_shared_from_this<RecordingSource> {
public:
    explicit RecordingSource(std::shared_ptr<StreamSource> inner) : inner_(std::move(inner)) {}

    void start(std::weak_ptr<StreamSourceClient> client) override {
        client_ = std::move(client);
        inner_->start(weak_from_this());
    }
    void cancel() override { inner_->cancel(); }
    void suspend() override {
        {
            std::lock_guard lock(mutex_);
            if (suspends_++ == 0) bytesAtFirstSuspend_ = bytes_.size();
        }
        inner_->suspend();
    }
    void resume() override {
        {
            std::lock_guard lock(mutex_);
            ++resumes_;
        }
        inner_->resume();
    }

    void streamDidReceiveResponse(const StreamResponse& response) override {
        if (auto client = client_.lock()) client->streamDidReceiveResponse(response);
    }
    void streamDidReceiveData(const uint8_t* data, size_t size) override {
        {
            std::lock_guard lock(mutex_);
            bytes_.insert(bytes_.end(), data, data + size);
        }
        if (auto client = client_.lock()) client->streamDidReceiveData(data, size);
    }
    void streamDidFinish(const std::optional<Error>& error) override {
        if (auto client = client_.lock()) client->streamDidFinish(error);
    }

    int suspends() {
        std::lock_guard lock(mutex_);
        return suspends_;
    }
    int resumes() {
        std::lock_guard lock(mutex_);
        return resumes_;
    }
    size_t bytesAtFirstSuspend() {
        std::lock_guard lock(mutex_);
        return bytesAtFirstSuspend_;
    }
    std::vector<uint8_t> bytes() {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

private:
    std::shared_ptr<StreamSource> inner_;
    std::weak_ptr<StreamSourceClient> client_;
    std::mutex mutex_;
    std::vector<uint8_t> bytes_;
    int suspends_ = 0;
    int resumes_ = 0;
    size_t bytesAtFirstSuspend_ = 0;
};

// Puts a RecordingSource in front of every http stream for the life of the object.
class RecordedHTTPStreams {
public:
    RecordedHTTPStreams() {
        registerStreamSourceFactory("http", [this](const std::string& url, const StreamRequestHeaders& headers) -> std::shared_ptr<StreamSource> {
            auto source = std::make_shared<RecordingSource>(NetworkStreamSource::make(url, headers));
            std::lock_guard lock(mutex_);
            last_ = source;
            return source;
        });
    }
    ~RecordedHTTPStreams() { registerStreamSourceFactory("http", nullptr); }
    std::shared_ptr<RecordingSource> last() {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    std::mutex mutex_;
    std::shared_ptr<RecordingSource> last_;
};

// A station far faster than real time: the stream is paused whenever the pipeline holds its
// limit and goes on as it plays, so memory stays bounded, and what plays is every byte the
// station sent, in order, with its titles.
TEST(NetworkStream, AFastStationIsPausedAtTheQueueLimitAndPlaysEveryByteInOrder) {
    LoopbackStation station;
    RecordedHTTPStreams streams;
    NetworkPlayback p(station.url("/fast"));
    const auto source = streams.last();
    ASSERT_TRUE(source);

    ASSERT_TRUE(audiotest::runUntil([&] { return source->suspends() > 0 || p.item->status() == AVPlayerItemStatus::Failed; }));
    ASSERT_EQ(source->suspends(), 1) << p.item->error()->localizedDescription();
    // What the station sent by then is what the pipeline holds, and a little it has played.
    EXPECT_GE(source->bytesAtFirstSuspend(), AudioPipeline::kQueueLimit);
    EXPECT_LE(source->bytesAtFirstSuspend(), 2 * AudioPipeline::kQueueLimit);

    // Playing drains the queue; the stream goes on and is paused again at the limit. (The
    // drain takes longer when the session had more chunks on their way at the pause: a slow
    // machine lets up to its 1 MiB window of them arrive after it.)
    ASSERT_TRUE(audiotest::runUntil([&] { return source->suspends() >= 2 || p.item->status() == AVPlayerItemStatus::Failed; }, 60));
    EXPECT_EQ(source->resumes(), 1);
    EXPECT_NE(p.item->status(), AVPlayerItemStatus::Failed);
    // The player's state and the stream's titles reach the main thread in their own time: on a
    // busy machine after the pipeline has already paused the stream again.
    EXPECT_TRUE(audiotest::runUntil([&] {
        return p.player->timeControlStatus() == AVPlayerTimeControlStatus::Playing && !p.titles->seen.empty();
    }));

    const std::vector<uint8_t> received = source->bytes();
    const auto sent = fastStationBytes();
    ASSERT_LT(received.size(), sent->size()) << "the whole station arrived at once";
    EXPECT_TRUE(std::equal(received.begin(), received.end(), sent->begin())) << "a prefix of the station, every byte once";
    ASSERT_FALSE(p.titles->seen.empty());
    ASSERT_LE(p.titles->seen.size(), kFastTitles.size());
    EXPECT_TRUE(std::equal(p.titles->seen.begin(), p.titles->seen.end(), kFastTitles.begin())) << p.titles->seen.back();
}

}  // namespace
