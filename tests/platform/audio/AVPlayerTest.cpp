/*
 * Drives a player end to end on streams served from memory and checks what its owner sees: item
 * status, errors, titles, rate and time control status. A Playback ties together an item, its
 * player, a metadata output and the recorders, and starts playing at once. Titles arrive through
 * the main queue, so a test lets audiotest::runUntil turn until a condition holds and then
 * compares. The last two tests register their own StreamSource factories, to count requests and
 * cancels or to send data from inside start().
 */
#include "platform/audio/AVPlayer.h"

#include <gtest/gtest.h>

#include "TestStreams.h"
#include "platform/audio/AVPlayerItem.h"
#include "platform/audio/AVPlayerItemMetadataOutput.h"
#include "platform/audio/AVURLAsset.h"
#include "platform/core/DispatchQueue.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "devserver/station/ICYStreamWriter.h"

namespace {

using namespace platform;

// Records what the metadata output hands over, and on which thread.
class TitleRecorder : public AVPlayerItemMetadataOutputPushDelegate {
public:
    void metadataOutputDidOutputTimedMetadataGroups(const std::shared_ptr<AVPlayerItemMetadataOutput>&,
                                                    const std::vector<AVTimedMetadataGroup>& groups) override {
        onMainThread = onMainThread && DispatchQueue::isMainThread();
        ASSERT_EQ(groups.size(), 1u);
        ASSERT_EQ(groups[0].items.size(), 1u);
        const auto& item = groups[0].items[0];
        EXPECT_EQ(item->key(), "StreamTitle");
        EXPECT_EQ(item->identifier(), "icy/StreamTitle");
        EXPECT_EQ(item->commonKey(), "title");
        ASSERT_TRUE(item->stringValue());
        titles.push_back(*item->stringValue());
    }
    std::vector<std::string> titles;
    bool onMainThread = true;
};

// Starts playing in its constructor. The observation captures this, so a Playback has to stay
// where it was built: a copy or move would leave the callback filling the old object's statuses.
// statusObservation is declared after statuses and so is destroyed before the vector its callback
// writes to.
struct Playback {
    std::shared_ptr<AVPlayerItem> item;
    std::shared_ptr<AVPlayer> player;
    std::shared_ptr<AVPlayerItemMetadataOutput> output;
    std::shared_ptr<TitleRecorder> recorder = std::make_shared<TitleRecorder>();
    std::vector<int64_t> statuses;
    KeyValueObservation statusObservation;

    explicit Playback(const std::string& url) {
        item = AVPlayerItem::make(AVURLAsset::make(url));
        output = AVPlayerItemMetadataOutput::make();
        output->setDelegate(recorder, DispatchQueue::main());
        // The output and the observer are in place before there is a player to start the item, so
        // the first title and the first status change are not missed.
        item->addOutput(output);
        // New alone leaves out the value at registration, so the list begins with the first
        // change: 1 is ReadyToPlay and 2 is Failed.
        statusObservation = item->observe("status", KeyValueObservingOptions::New,
                                          [this](const KeyValueChange& change) { statuses.push_back(change.newValue->integerValue()); });
        player = AVPlayer::make(item);
        player->play();
    }
    bool failed() const { return item->status() == AVPlayerItemStatus::Failed; }
};

TEST(AVPlayer, PlaysAStationStreamAndDeliversEachTitleOnce) {
    // Every ICY block repeats the title; the delegate hears each title once, in order.
    const std::string url = audiotest::serveFromMemory(
        "two-titles", audiotest::stationContents(2.5, 4000, {{0, "First Artist - One"}, {1.0, "Second Artist - Two"}}));
    Playback p(url);
    EXPECT_EQ(p.player->timeControlStatus(), AVPlayerTimeControlStatus::WaitingToPlayAtSpecifiedRate);

    ASSERT_TRUE(audiotest::runUntil([&] { return p.player->timeControlStatus() == AVPlayerTimeControlStatus::Playing; }));
    EXPECT_EQ(p.item->status(), AVPlayerItemStatus::ReadyToPlay);
    EXPECT_EQ(p.player->rate(), 1.0f);

    ASSERT_TRUE(audiotest::runUntil([&] { return p.recorder->titles.size() >= 2; }));
    EXPECT_EQ(p.recorder->titles, (std::vector<std::string>{"First Artist - One", "Second Artist - Two"}));
    EXPECT_TRUE(p.recorder->onMainThread);

    // The stream then ends: a live stream that ends has failed, and the player stops claiming to play.
    ASSERT_TRUE(audiotest::runUntil([&] { return p.failed(); }));
    EXPECT_EQ(p.recorder->titles.size(), 2u);
    EXPECT_EQ(p.statuses, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(p.player->rate(), 0.0f);
    EXPECT_EQ(p.player->timeControlStatus(), AVPlayerTimeControlStatus::Paused);
    ASSERT_TRUE(p.item->error());
    EXPECT_EQ(p.item->error()->domain(), AVFoundationErrorDomain);
}

TEST(AVPlayer, AnOutputAddedWhileATitlePlaysStartsWithIt) {
    const std::string url = audiotest::serveFromMemory(
        "late-output", audiotest::stationContents(2.5, 4000, {{0, "First Artist - One"}, {1.5, "Second Artist - Two"}}));
    Playback p(url);
    ASSERT_TRUE(audiotest::runUntil([&] { return !p.recorder->titles.empty() || p.failed(); }));
    // The first title must be the only one so far; had the second arrived already, the late output
    // could not show that it is given the title in progress.
    ASSERT_EQ(p.recorder->titles, (std::vector<std::string>{"First Artist - One"}));

    auto late = AVPlayerItemMetadataOutput::make();
    auto lateRecorder = std::make_shared<TitleRecorder>();
    late->setDelegate(lateRecorder, DispatchQueue::main());
    p.item->addOutput(late);
    ASSERT_TRUE(audiotest::runUntil([&] { return p.recorder->titles.size() >= 2 || p.failed(); }));
    EXPECT_EQ(lateRecorder->titles, (std::vector<std::string>{"First Artist - One", "Second Artist - Two"}));
    EXPECT_EQ(p.recorder->titles, (std::vector<std::string>{"First Artist - One", "Second Artist - Two"}));
}

// 0xE9 is an e with acute in both Latin-1 and Windows-1252, but 0x80, 0x93, 0x94 and 0x96 are
// control codes in Latin-1. The expected euro sign, curly quotes and dash come from reading them
// as Windows-1252, so the 0x80 after the 5 must arrive as the three bytes E2 82 AC.
TEST(AVPlayer, TitlesInSingleByteEncodingsArriveAsUTF8) {
    const std::string url = audiotest::serveFromMemory(
        "encodings", audiotest::stationContents(1.6, 4000, {{0, "Beyonc\xE9 - Halo"}, {0.6, "\x93Quoted\x94 \x96 5\x80"}}));
    Playback p(url);
    ASSERT_TRUE(audiotest::runUntil([&] { return p.recorder->titles.size() >= 2 || p.failed(); }));
    EXPECT_EQ(p.recorder->titles,
              (std::vector<std::string>{"Beyonc\xC3\xA9 - Halo", "\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x80\x93 5\xE2\x82\xAC"}));
}

TEST(AVPlayer, FailsItemsThatCannotPlay) {
    struct Case {
        const char* name;
        std::string url;
        bool readyFirst;  // whether some audio played before the failure
        const char* descriptionPart;
    };
    auto dropped = audiotest::stationContents(0.8, 4000, {{0, "A - B"}});
    // The source's own error has to reach the item: this row looks for its text, while a stream
    // that merely stops is reported as ended.
    dropped.finalError = Error::withDescription("NSURLErrorDomain", -1005, "The network connection was lost.");
    auto notFound = audiotest::stationContents(0.5, 4000, {});
    // The body is still good audio, so only the status code can make this item fail, and it must
    // do so before any of the body is played.
    notFound.response.statusCode = 404;
    MemoryStreamSource::Contents garbage;
    garbage.bytes.assign(64 * 1024, 0x42);
    MemoryStreamSource::Contents empty;

    const Case cases[] = {
        {"truncated stream", audiotest::serveFromMemory("truncated", audiotest::stationContents(0.7, 4000, {{0, "A - B"}})),
         true, "ended"},
        {"dropped connection", audiotest::serveFromMemory("dropped", dropped), true, "connection was lost"},
        {"http error", audiotest::serveFromMemory("not-found", notFound), false, "404"},
        {"not audio", audiotest::serveFromMemory("garbage", garbage), false, ""},
        {"empty body", audiotest::serveFromMemory("empty", empty), false, ""},
        {"unknown stream", "memory://nothing-here", false, ""},
        {"unsupported scheme", "gopher://example.invalid/", false, ""},
    };
    for (const auto& c : cases) {
        Playback p(c.url);
        ASSERT_TRUE(audiotest::runUntil([&] { return p.failed(); })) << c.name;
        ASSERT_TRUE(p.item->error()) << c.name;
        EXPECT_NE(p.item->error()->localizedDescription().find(c.descriptionPart), std::string::npos)
            << c.name << ": " << p.item->error()->localizedDescription();
        // Compares two truths: with readyFirst the first change must be 1, and without it the item
        // has to go straight from Unknown to 2.
        EXPECT_EQ(p.statuses.front() == 1, c.readyFirst) << c.name;
        EXPECT_EQ(p.player->timeControlStatus(), AVPlayerTimeControlStatus::Paused) << c.name;
        p.player->play();
        EXPECT_EQ(p.player->rate(), 0.0f) << c.name << ": a failed item does not play again";
    }
}

TEST(AVPlayer, PauseStopsRenderingAndPlayResumes) {
    const std::string url = audiotest::serveFromMemory("pause", audiotest::stationContents(3.0, 4000, {{0, "A - B"}}));
    Playback p(url);
    ASSERT_TRUE(audiotest::runUntil([&] { return p.player->timeControlStatus() == AVPlayerTimeControlStatus::Playing; }));
    std::vector<int64_t> controlStatuses;
    auto observation = p.player->observe("timeControlStatus", KeyValueObservingOptions::New,
                                         [&](const KeyValueChange& change) { controlStatuses.push_back(change.newValue->integerValue()); });
    p.player->pause();
    EXPECT_EQ(p.player->timeControlStatus(), AVPlayerTimeControlStatus::Paused);
    p.player->play();
    ASSERT_TRUE(audiotest::runUntil([&] { return p.player->timeControlStatus() == AVPlayerTimeControlStatus::Playing; }));
    // Observation began while the player was Playing, so the list holds only what pause() and
    // play() caused: 0 is Paused, 1 WaitingToPlayAtSpecifiedRate, 2 Playing. Resuming goes through
    // waiting again.
    EXPECT_EQ(controlStatuses, (std::vector<int64_t>{0, 1, 2}));
    EXPECT_FALSE(p.failed());
}

TEST(AVPlayer, ReplacingTheItemStopsTheOldOne) {
    const std::string first = audiotest::serveFromMemory("first", audiotest::stationContents(3.0, 4000, {{0, "Old - One"}}));
    const std::string second = audiotest::serveFromMemory("second", audiotest::stationContents(3.0, 4000, {{0, "New - Two"}}));
    Playback p(first);
    ASSERT_TRUE(audiotest::runUntil([&] { return !p.recorder->titles.empty(); }));
    // q starts its own player on the second item; that player is dropped after the handover, which
    // leaves p.player as the one playing it. p.player gets no further play(), so its running rate
    // has to carry over to the new item.
    Playback q(second);
    p.player->replaceCurrentItem(q.item);
    q.player.reset();
    EXPECT_EQ(p.player->currentItem(), q.item);
    ASSERT_TRUE(audiotest::runUntil([&] { return !q.recorder->titles.empty(); }));
    EXPECT_EQ(q.recorder->titles.front(), "New - Two");
    EXPECT_EQ(p.recorder->titles, std::vector<std::string>{"Old - One"});
    EXPECT_NE(p.item->status(), AVPlayerItemStatus::Failed) << "a replaced item is not failed, only idle";
}

}  // namespace

namespace {

// AAC in ADTS frames, made by GStreamer's own encoder into a temporary file.
std::vector<uint8_t> aacBytes(double seconds) {
    const std::string path = testing::TempDir() + "/station.aac";
    // One buffer of audiotestsrc holds 1024 samples by default, so at 44100 Hz 2.0 seconds give
    // 88200 / 1024, cut to 86 buffers.
    const std::string command = "gst-launch-1.0 -q audiotestsrc num-buffers=" + std::to_string(int(seconds * 44100 / 1024)) +
                                " ! audioconvert ! avenc_aac ! aacparse ! audio/mpeg,stream-format=adts ! filesink location=" + path;
    if (std::system(command.c_str()) != 0) return {};
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {};
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return bytes;
}

TEST(AVPlayer, PlaysAACStreamsWithTitles) {
    const std::vector<uint8_t> aac = aacBytes(2.0);
    ASSERT_GT(aac.size(), 1000u);
    // The writer and the icy-metaint header must use the same number, as a reader finds the blocks
    // only by counting audio bytes; a mismatch would make it take audio for a block length.
    const size_t metaint = 2000;
    devserver::ICYStreamWriter writer(metaint);
    MemoryStreamSource::Contents contents;
    contents.response.headers["content-type"] = "audio/aac";
    contents.response.headers["icy-metaint"] = std::to_string(metaint);
    const size_t half = aac.size() / 2;
    writer.setTitle("AAC Artist - First");
    writer.write(aac.data(), half, contents.bytes);
    writer.setTitle("AAC Artist - Second");
    writer.write(aac.data() + half, aac.size() - half, contents.bytes);

    Playback p(audiotest::serveFromMemory("aac", contents));
    ASSERT_TRUE(audiotest::runUntil([&] { return p.recorder->titles.size() >= 2 || p.failed(); }));
    EXPECT_EQ(p.statuses.front(), 1) << "decoded before anything else happened";
    EXPECT_EQ(p.recorder->titles, (std::vector<std::string>{"AAC Artist - First", "AAC Artist - Second"}));
}

}  // namespace

namespace {

// A source that records how often the stream was requested and whether it was let go.
class CountingSource : public StreamSource {
public:
    // Holds a reference to the caller's counter, which must outlive the source. Cancels are
    // counted here, requests in the factory that creates the sources.
    CountingSource(std::shared_ptr<StreamSource> inner, std::atomic<int>& cancels) : inner_(std::move(inner)), cancels_(cancels) {}
    void start(std::weak_ptr<StreamSourceClient> client) override { inner_->start(std::move(client)); }
    void cancel() override {
        ++cancels_;
        inner_->cancel();
    }

private:
    std::shared_ptr<StreamSource> inner_;
    std::atomic<int>& cancels_;
};

TEST(AVPlayer, APausedItemLetsGoOfAStreamThatOutgrowsItsBufferAndRestartsOnPlay) {
    // More than the paused limit of real MP3: a short encoded piece, repeated.
    MemoryStreamSource::Contents contents;
    const std::vector<uint8_t> piece = audiotest::stationBytes(10.0, 0, {});
    // Runs on until the stream is longer than the paused limit plus one whole piece, so the item
    // meets its limit before the stream can end.
    while (contents.bytes.size() <= AVPlayerItem::kPausedBufferLimit + piece.size())
        contents.bytes.insert(contents.bytes.end(), piece.begin(), piece.end());
    contents.chunkSize = 64 * 1024;
    static std::atomic<int> requests{0};
    static std::atomic<int> cancels{0};
    // contents is captured by copy and a new source is made per call, so the second request begins
    // at the start of the stream again.
    registerStreamSourceFactory("counting", [contents](const std::string&, const StreamRequestHeaders&) -> std::shared_ptr<StreamSource> {
        ++requests;
        return std::make_shared<CountingSource>(MemoryStreamSource::make(contents), cancels);
    });

    auto item = AVPlayerItem::make(AVURLAsset::make("counting://paused"));
    auto player = AVPlayer::make(item);  // never asked to play: the item loads and waits
    // The item cancels its stream by itself once it holds too much while paused, and the request
    // count shows that it does not ask again until play().
    ASSERT_TRUE(audiotest::runUntil([&] { return cancels.load() == 1; }));
    EXPECT_EQ(requests.load(), 1);

    player->play();
    EXPECT_EQ(requests.load(), 2) << "playing again asks for the stream afresh";
    ASSERT_TRUE(audiotest::runUntil([&] { return player->timeControlStatus() == AVPlayerTimeControlStatus::Playing; }));
    EXPECT_EQ(item->status(), AVPlayerItemStatus::ReadyToPlay);
    EXPECT_EQ(cancels.load(), 1) << "a playing item keeps its stream";
    player.reset();
    // The test still holds the item, so it is the end of the player that cancels the stream,
    // before reset() returns.
    EXPECT_EQ(cancels.load(), 2);
    registerStreamSourceFactory("counting", nullptr);
}

}  // namespace

namespace {

// Sends as fast as it is let: inside start() itself, until it is suspended or has sent a burst.
class BurstSource : public StreamSource {
public:
    // Four times the 256 KiB the test expects, so a source that is not suspended in time is caught
    // by a larger count.
    static constexpr size_t kBurst = 1024 * 1024;
    static constexpr size_t kChunk = 4096;
    void start(std::weak_ptr<StreamSourceClient> weak) override {
        auto client = weak.lock();
        const std::vector<uint8_t> chunk(kChunk, 0);
        // The client may call suspend() from inside streamDidReceiveData; the chunk that caused it
        // is still counted, and the loop stops at its next check. After 64 chunks, sent is 64 x
        // 4096 = 262144, the number the test expects.
        while (client && !suspended && sent < kBurst) {
            client->streamDidReceiveData(chunk.data(), chunk.size());
            sent += kChunk;
        }
    }
    void cancel() override {}
    void suspend() override { suspended = true; }
    void resume() override { suspended = false; }
    std::atomic<bool> suspended{false};
    std::atomic<size_t> sent{0};
};

TEST(AVPlayer, APlayingPlayersNewItemHoldsNoMoreThanTheQueueLimitFromItsFirstByte) {
    auto source = std::make_shared<BurstSource>();
    registerStreamSourceFactory("burst", [source](const std::string&, const StreamRequestHeaders&) -> std::shared_ptr<StreamSource> {
        return source;
    });
    auto player = AVPlayer::make(nullptr);
    // play() comes before there is an item, so replaceCurrentItem has to start the new one itself.
    // The checks below follow without a wait, so the limit must already hold while start() is
    // sending.
    player->play();
    player->replaceCurrentItem(AVPlayerItem::make(AVURLAsset::make("burst://station")));
    EXPECT_TRUE(source->suspended.load());
    EXPECT_EQ(source->sent.load(), 256u * 1024u) << "the queue limit, in whole chunks";
    player.reset();
    registerStreamSourceFactory("burst", nullptr);
}

}  // namespace
