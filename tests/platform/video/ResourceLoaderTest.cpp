#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "VideoTestSupport.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/video/AVAssetResourceLoader.h"
#include "platform/video/AVPlayer.h"
#include "platform/video/AVPlayerItem.h"
#include "platform/video/AVURLAsset.h"

namespace {

using namespace platform;
using namespace platform::video;
using videotest::runUntil;

// Serves a video's bytes for the custom scheme from memory, and records what was asked.
class MemoryDelegate : public AVAssetResourceLoaderDelegate {
public:
    // HoldShort answers like a delegate that downloads as it goes: a request reaching past the
    // bytes that exist gets those and stays open, waiting for bytes that never come.
    // OneAtATime keeps requests open, unanswered, until released, and fails the one it holds
    // when another comes.
    enum class Mode { Serve, Refuse, Fail, FailAfterFirst, HoldShort, OneAtATime };
    MemoryDelegate(std::vector<uint8_t> bytes, Mode mode) : bytes_(std::move(bytes)), mode_(mode) {}

    struct Asked {
        bool information;
        int64_t offset, length;
        bool onQueue;
    };

    bool shouldWaitForLoadingOfRequestedResource(AVAssetResourceLoader&,
                                                 const std::shared_ptr<AVAssetResourceLoadingRequest>& request) override {
        std::lock_guard lock(mutex_);
        auto* data = request->dataRequest();
        asked_.push_back({request->contentInformationRequest() != nullptr, data->requestedOffset(),
                          data->requestedLength(), queue_ && queue_->isCurrent()});
        if (mode_ == Mode::Refuse) return false;
        if (mode_ == Mode::Fail || (mode_ == Mode::FailAfterFirst && asked_.size() > 1)) {
            request->finishLoadingWithError(Error::withDescription("test.delegate", 7, "no bytes here"));
            return true;
        }
        if (mode_ == Mode::OneAtATime && !released_) {
            std::erase_if(held_, [](const auto& old) { return old->isCancelled(); });
            for (const auto& old : std::exchange(held_, {})) {
                ++replaced_;
                old->finishLoadingWithError(Error::withDescription("test.delegate", 11, "replaced"));
            }
            held_.push_back(request);
            return true;
        }
        serve(request);
        return true;
    }
    void didCancelLoadingRequest(AVAssetResourceLoader&, const std::shared_ptr<AVAssetResourceLoadingRequest>&) override {
        std::lock_guard lock(mutex_);
        ++cancelled_;
    }
    // Serves the requests held and all that come after.
    void release() {
        queue_->async([this] {
            std::lock_guard lock(mutex_);
            released_ = true;
            for (const auto& request : std::exchange(held_, {}))
                if (!request->isCancelled()) serve(request);
        });
    }
    std::vector<Asked> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    int replaced() {
        std::lock_guard lock(mutex_);
        return replaced_;
    }
    std::shared_ptr<DispatchQueue> queue_;

private:
    void serve(const std::shared_ptr<AVAssetResourceLoadingRequest>& request) {
        auto* data = request->dataRequest();
        if (auto* info = request->contentInformationRequest()) {
            info->setContentType("public.mpeg-4");
            info->setContentLength(int64_t(bytes_.size()));
            info->setByteRangeAccessSupported(true);
        }
        const int64_t wantedEnd = data->requestedOffset() + data->requestedLength();
        const int64_t end = std::min<int64_t>(int64_t(bytes_.size()), wantedEnd);
        // In two answers, as a network would give them.
        const int64_t middle = data->requestedOffset() + (end - data->requestedOffset()) / 2;
        data->respondWithData(bytes_.data() + data->requestedOffset(), size_t(middle - data->requestedOffset()));
        data->respondWithData(bytes_.data() + middle, size_t(end - middle));
        if (mode_ == Mode::HoldShort && wantedEnd > end) held_.push_back(request);
        else request->finishLoading();
    }

    std::mutex mutex_;
    std::vector<uint8_t> bytes_;
    Mode mode_;
    std::vector<Asked> asked_;
    std::vector<std::shared_ptr<AVAssetResourceLoadingRequest>> held_;
    int cancelled_ = 0;
    bool released_ = false;
    int replaced_ = 0;
};

struct DelegatePlayback {
    std::shared_ptr<MemoryDelegate> delegate;
    std::shared_ptr<AVPlayerItem> item;
    std::shared_ptr<AVPlayer> player;
    explicit DelegatePlayback(MemoryDelegate::Mode mode, const std::string& video = "red.mp4") {
        delegate = std::make_shared<MemoryDelegate>(videotest::videoBytes(video), mode);
        delegate->queue_ = DispatchQueue::makeSerial("video.test.loader");
        auto asset = AVURLAsset::make("video://cdn.example/clips/" + video);
        asset->resourceLoader()->setDelegate(delegate, delegate->queue_);
        item = AVPlayerItem::make(asset);
        player = AVPlayer::make(item);
    }
    // Plays; true when the item reached its end rather than failed.
    bool playToTheEnd() {
        bool ended = false;
        auto token = NotificationCenter::defaultCenter()->addObserver(AVPlayerItemDidPlayToEndTimeNotification, item.get(),
                                                                      nullptr, [&](const Notification&) { ended = true; });
        player->play();
        runUntil([&] { return ended || item->status() == AVPlayerItemStatus::Failed; });
        NotificationCenter::defaultCenter()->removeObserver(token);
        return ended;
    }
};

TEST(VideoResourceLoader, ServesTheCustomSchemeThroughItsDelegate) {
    DelegatePlayback p(MemoryDelegate::Mode::Serve);
    EXPECT_TRUE(p.playToTheEnd());
    EXPECT_EQ(p.item->status(), AVPlayerItemStatus::ReadyToPlay);
    const auto asked = p.delegate->asked();
    ASSERT_FALSE(asked.empty());
    // The first request asks for the content information with the first bytes; each runs on
    // the delegate's queue and asks for a range.
    EXPECT_TRUE(asked[0].information);
    EXPECT_EQ(asked[0].offset, 0);
    EXPECT_GT(asked[0].length, 0);
    for (const auto& a : asked) EXPECT_TRUE(a.onQueue);
    for (size_t i = 1; i < asked.size(); ++i) EXPECT_FALSE(asked[i].information);
}

TEST(VideoResourceLoader, NeverAsksPastTheContentLength) {
    // A delegate that keeps a request open until all its bytes exist, as one that downloads does.
    DelegatePlayback p(MemoryDelegate::Mode::HoldShort);
    EXPECT_TRUE(p.playToTheEnd());
    const auto asked = p.delegate->asked();
    ASSERT_GE(asked.size(), 2u);
    // Two bytes with the content information, then the rest of the video at most.
    const int64_t size = int64_t(videotest::videoBytes("red.mp4").size());
    EXPECT_TRUE(asked[0].information);
    EXPECT_EQ(asked[0].length, 2);
    EXPECT_EQ(asked[1].offset, 2);
    EXPECT_EQ(asked[1].length, size - 2);
    for (const auto& a : asked) EXPECT_LE(a.offset + a.length, size) << a.offset << "+" << a.length;
}

TEST(VideoResourceLoader, ADelegateThatFailsOrRefusesFailsTheItem) {
    for (auto mode : {MemoryDelegate::Mode::Refuse, MemoryDelegate::Mode::Fail}) {
        DelegatePlayback p(mode);
        p.player->play();
        ASSERT_TRUE(runUntil([&] { return p.item->status() != AVPlayerItemStatus::Unknown; }));
        EXPECT_EQ(p.item->status(), AVPlayerItemStatus::Failed);
        EXPECT_EQ(p.player->rate(), 0.0f);
    }
}

TEST(VideoResourceLoader, AnItemReadingStandsInForTheAssetsProbe) {
    // A delegate may serve one request at a time: the asset's probe and an item played at once
    // must not both have one open, or the one left waiting fails.
    for (const bool itemLeavesEarly : {false, true}) {
        SCOPED_TRACE(itemLeavesEarly ? "the item goes before it has read anything" : "the item plays");
        auto delegate = std::make_shared<MemoryDelegate>(videotest::videoBytes("red.mp4"), MemoryDelegate::Mode::OneAtATime);
        delegate->queue_ = DispatchQueue::makeSerial("video.test.loader");
        auto asset = AVURLAsset::make("video://cdn.example/clips/red.mp4");
        asset->resourceLoader()->setDelegate(delegate, delegate->queue_);
        auto loaded = std::make_shared<std::atomic<bool>>(false);
        asset->loadValuesAsynchronouslyForKeys({"duration", "tracks"}, [loaded] { *loaded = true; });
        ASSERT_TRUE(runUntil([&] { return delegate->asked().size() == 1; }));
        auto item = AVPlayerItem::make(asset);
        auto player = AVPlayer::make(item);
        player->play();
        ASSERT_TRUE(runUntil([&] { return delegate->asked().size() == 2; }));
        if (itemLeavesEarly) {
            player->replaceCurrentItem(nullptr);
            // The probe takes up the reading again, from the start.
            ASSERT_TRUE(runUntil([&] { return delegate->asked().size() == 3; }));
            EXPECT_TRUE(delegate->asked()[2].information);
            EXPECT_EQ(delegate->asked()[2].offset, 0);
        }
        delegate->release();
        ASSERT_TRUE(runUntil([&] { return loaded->load(); }));
        EXPECT_EQ(delegate->replaced(), 0);
        EXPECT_EQ(asset->statusOfValueForKey("duration"), AVKeyValueStatus::Loaded);
        EXPECT_TRUE(asset->duration().isValid());
        if (!itemLeavesEarly) {
            ASSERT_TRUE(runUntil([&] { return item->status() != AVPlayerItemStatus::Unknown; }));
            EXPECT_EQ(item->status(), AVPlayerItemStatus::ReadyToPlay);
        }
    }
}

TEST(VideoResourceLoader, RequestsCarryRangesAndReportTheirBytes) {
    // A data request passes on only the bytes of its range, and nothing once finished.
    std::vector<uint8_t> received;
    std::vector<std::string> finishes;
    AVAssetResourceLoadingRequest::Receiver receiver;
    receiver.data = [&](const uint8_t* data, size_t size) { received.insert(received.end(), data, data + size); };
    receiver.finished = [&](const std::optional<Error>& error) { finishes.push_back(error ? "error" : "ok"); };
    auto request = AVAssetResourceLoadingRequest::make(URLRequest(*URL::fromString("video://x/y")), false, 10, 4, false, receiver);
    EXPECT_EQ(request->contentInformationRequest(), nullptr);
    request->dataRequest()->respondWithData({1, 2, 3});
    EXPECT_EQ(request->dataRequest()->currentOffset(), 13);
    request->dataRequest()->respondWithData({4, 5, 6});
    request->finishLoading();
    request->finishLoadingWithError(Error::withDescription("x", 1, "late"));
    request->dataRequest()->respondWithData({7});
    EXPECT_EQ(received, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(finishes, (std::vector<std::string>{"ok"}));
    EXPECT_TRUE(request->isFinished());
}

}  // namespace
