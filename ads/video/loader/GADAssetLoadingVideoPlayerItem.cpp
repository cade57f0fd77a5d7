/*
 * Feeds a player item with bytes from an asset loader's buffers, by giving its asset a custom URL
 * scheme and answering the resource requests that follow. Requests are kept on the lock queue. A
 * loading pass starts on the main thread, where it decides whether more data is wanted, and then
 * moves to the lock queue to answer them. New requests, changes of the loaded ranges, the player's
 * periodic observer and a timer all trigger this pass. Requests, buffer and byte counters are used
 * on the lock queue; the timer and the loading flag are used on the main thread.
 */
#include "ads/video/loader/GADAssetLoadingVideoPlayerItem.h"

#include <algorithm>
#include <cmath>

#include "ads/core/cache/GADResourceBuffer.h"
#include "ads/core/dispatch/GADKeyValueObserverController.h"
#include "ads/core/dispatch/GADMainRunLoopTimer.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADSaturatingInteger.h"
#include "ads/video/config/GADVideoConfiguration.h"
#include "ads/video/loader/GADVideoAssetLoader.h"
#include "ads/video/player/GADVideoPlayer.h"
#include "platform/core/RunLoop.h"
#include "platform/video/AVPlayerItem.h"
#include "platform/video/AVURLAsset.h"

using platform::video::AVAssetResourceLoadingRequest;
using platform::video::CMTimeGetSeconds;

namespace {

constexpr int64_t kReplacedRequestErrorCode = 11;
constexpr int64_t kNoBufferErrorCode = 13;
constexpr int64_t kTooManyFailedBuffersErrorCode = 14;

// The uniform type identifier the platform expects for a MIME type.
std::string typeIdentifierForMIMEType(const std::string& mime) {
    // Parameters after a semicolon are cut off, so "video/mp4; codecs=avc1" is looked up as
    // "video/mp4". Without a semicolon find() gives npos and substr keeps the whole text. The
    // comparison is case-sensitive, and an unlisted type falls back to the general movie type.
    const std::string base = mime.substr(0, mime.find(';'));
    if (base == "video/mp4") return "public.mpeg-4";
    if (base == "video/quicktime") return "com.apple.quicktime-movie";
    if (base == "video/webm") return "org.webmproject.webm";
    if (base == "video/x-m4v") return "com.apple.m4v-video";
    return "public.movie";
}

// Where a request's next byte lies.
int64_t nextOffset(const AVAssetResourceLoadingRequest& request) {
    auto* data = const_cast<AVAssetResourceLoadingRequest&>(request).dataRequest();
    // A request for content information alone has no data part; offset 0 sorts it to the front.
    if (!data) return 0;
    // Takes the larger offset. A request starting at 1000 that has already received 200 bytes
    // stands at 1200 and goes on from there.
    return data->currentOffset() >= data->requestedOffset() ? data->currentOffset() : data->requestedOffset();
}

// The buffer's size and type are known: its response arrived, or it stands for a finished file.
bool headersKnown(const GADResourceBuffer& buffer) { return buffer.responseHeadersReceived() || buffer.downloaded(); }

}  // namespace

std::shared_ptr<GADAssetLoadingVideoPlayerItem> GADAssetLoadingVideoPlayerItem::make(
    const platform::URL& videoURL, std::shared_ptr<GADVideoAssetLoader> assetLoader,
    std::shared_ptr<GADVideoConfiguration> configuration, bool gcacheUsed, bool gcacheHit) {
    std::shared_ptr<GADAssetLoadingVideoPlayerItem> item(new GADAssetLoadingVideoPlayerItem(
        videoURL, std::move(assetLoader), std::move(configuration), gcacheUsed, gcacheHit));
    // Done after construction because setUp needs weak_from_this(), which is still empty inside
    // the constructor.
    item->setUp();
    return item;
}

// The cache figures are a snapshot taken at creation. They read the assetLoader_ member, not the
// parameter, which has been moved from by then, so that member has to be declared ahead of them.
GADAssetLoadingVideoPlayerItem::GADAssetLoadingVideoPlayerItem(platform::URL videoURL,
                                                               std::shared_ptr<GADVideoAssetLoader> assetLoader,
                                                               std::shared_ptr<GADVideoConfiguration> configuration,
                                                               bool gcacheUsed, bool gcacheHit)
    : videoURL_(std::move(videoURL)),
      assetLoader_(std::move(assetLoader)),
      videoConfiguration_(std::move(configuration)),
      allowConcurrentAssetResourceLoadingRequests_(GADSettings::sharedInstance()->boolForKey("multi_av_assets")),
      lockQueue_(platform::DispatchQueue::makeSerial("com.zivire.vorov.n.asset-loading-player-item",
                                                     platform::QoS::UserInitiated)),
      gcacheUsed_(gcacheUsed),
      gcacheHit_(gcacheHit),
      gcacheDownloaded_(gcacheUsed && assetLoader_->mainBufferDownloaded()),
      cachedBytes_(gcacheUsed ? static_cast<int64_t>(assetLoader_->mainBufferedContentSize()) : 0) {}

GADAssetLoadingVideoPlayerItem::~GADAssetLoadingVideoPlayerItem() {
    if (auto player = player_.lock(); player && playbackProgressObserver_)
        player->removeTimeObserver(playbackProgressObserver_);
    // The timer is copied into the block because this object no longer exists when a posted block
    // runs.
    if (playerItemCheckSourceTimer_)
        platform::runOnMainThread([timer = playerItemCheckSourceTimer_] { timer->invalidate(); });
}

void GADAssetLoadingVideoPlayerItem::setUp() {
    // The platform asks the resource loader's delegate only for URLs it cannot load itself, hence
    // the custom scheme. Host and path are kept from the real URL; the query is not carried over.
    auto url = platform::URL::fromString(std::string(kGADAssetLoadingURLScheme) + "://" + videoURL_.host().value_or("") +
                                         videoURL_.percentEncodedPath());
    if (!url) {
        GADLogErrorEventWithFormat(
            nullptr, "Custom video URL creation for loading video through asset loading player item mustn't fail.");
        url = platform::URL::fromString(std::string(kGADAssetLoadingURLScheme) + "://video/asset_loading");
    }
    auto asset = platform::video::AVURLAsset::make(*url);
    // Delegate callbacks come in on the lock queue, so they can change the request list without
    // further locking.
    asset->resourceLoader()->setDelegate(weak_from_this(), lockQueue_);
    playerItem_ = platform::video::AVPlayerItem::make(asset);
    std::weak_ptr<GADAssetLoadingVideoPlayerItem> weak = weak_from_this();
    platform::runOnMainThread([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->keyValueObserverController_ =
            std::make_unique<GADKeyValueObserverController>(self->playerItem_, "loadedTimeRanges", [weak] {
                if (auto strong = weak.lock()) strong->loadPlayerItemData();
            });
    });
}

int64_t GADAssetLoadingVideoPlayerItem::totalBytes() const { return assetLoader_->contentLength(); }
int64_t GADAssetLoadingVideoPlayerItem::loadedBytes() const { return assetLoader_->loadedBytes(); }
std::string GADAssetLoadingVideoPlayerItem::MIMEType() const { return assetLoader_->contentType().value_or("UNKNOWN"); }

void GADAssetLoadingVideoPlayerItem::setPlayer(const std::shared_ptr<GADVideoPlayer>& player) {
    std::weak_ptr<GADAssetLoadingVideoPlayerItem> weak = weak_from_this();
    std::weak_ptr<GADVideoPlayer> weakPlayer = player;
    lockQueue_->async([weak, weakPlayer] {
        auto self = weak.lock();
        if (!self) return;
        // The token belongs to the player that issued it, so the observer is removed before
        // player_ is replaced.
        if (auto previous = self->player_.lock(); previous && self->playbackProgressObserver_)
            previous->removeTimeObserver(self->playbackProgressObserver_);
        self->playbackProgressObserver_.reset();
        self->player_ = weakPlayer;
        auto current = weakPlayer.lock();
        if (!current) return;
        current->addPeriodicTimeObserver(
            0.25, platform::DispatchQueue::main(),
            [weak](platform::video::CMTime) {
                auto strong = weak.lock();
                if (!strong) return;
                const auto& ranges = strong->playerItem_->loadedTimeRanges();
                // A pass is worthwhile only once something has been loaded; an empty first range
                // is ignored.
                if (!ranges.empty() && ranges.front().duration.isValid() && ranges.front().duration.value != 0)
                    strong->loadPlayerItemData();
            },
            [weak, weakPlayer](platform::video::AVPlayerTimeObserverToken token) {
                // The token arrives later, when the item may already be gone. The observer is then
                // removed here, since the destructor had no token to remove it with.
                auto strong = weak.lock();
                if (!strong) {
                    if (auto p = weakPlayer.lock()) p->removeTimeObserver(token);
                    return;
                }
                strong->lockQueue_->async([weak, weakPlayer, token] {
                    auto inner = weak.lock();
                    auto p = weakPlayer.lock();
                    // setPlayer may have run again in the meantime. The token is kept only if its
                    // player is still the current one; otherwise it is given back to the player
                    // that issued it.
                    if (inner && p && inner->player_.lock() == p) {
                        inner->playbackProgressObserver_ = token;
                    } else if (p) {
                        p->removeTimeObserver(token);
                    }
                });
            });
    });
}

bool GADAssetLoadingVideoPlayerItem::shouldWaitForLoadingOfRequestedResource(
    platform::video::AVAssetResourceLoader&, const Request& request) {
    const auto& url = request->request().url();
    // Returning false declines the request; only URLs with the custom scheme are answered here.
    if (!url || url->scheme() != std::string(kGADAssetLoadingURLScheme)) return false;
    // Without concurrent requests the list holds one entry at most, so failing the front one and
    // clearing the list covers all that is waiting. The old request has to be finished explicitly
    // before it is dropped.
    if (!allowConcurrentAssetResourceLoadingRequests_ && !loadingRequests_.empty()) {
        loadingRequests_.front()->finishLoadingWithError(
            GADInternalErrorWithCode(kReplacedRequestErrorCode, "Video asset loader's loading cancelled by new request."));
        loadingRequests_.clear();
    }
    loadingRequests_.push_back(request);
    loadPlayerItemData();
    // True promises the platform an answer later; the request stays listed until it is finished or
    // cancelled.
    return true;
}

void GADAssetLoadingVideoPlayerItem::didCancelLoadingRequest(platform::video::AVAssetResourceLoader&,
                                                             const Request& request) {
    // A cancelled request is only forgotten. It needs no finishing call, and later passes must not
    // respond to it.
    std::erase(loadingRequests_, request);
}

// MARK: Main thread.

void GADAssetLoadingVideoPlayerItem::loadPlayerItemData() {
    // Callers run on either queue, but the pass reads the player item and handles the timer, so it
    // repeats itself on the main thread.
    if (!platform::DispatchQueue::isMainThread()) {
        std::weak_ptr<GADAssetLoadingVideoPlayerItem> weak = weak_from_this();
        platform::DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock()) self->loadPlayerItemData();
        });
        return;
    }
    handlePlayerItemUpdates();
    // Enough is buffered. Waiting requests stay in the list unanswered until a later pass finds
    // loading enabled again.
    if (!loadingEnabled_) {
        stopTimer();
        return;
    }
    std::weak_ptr<GADAssetLoadingVideoPlayerItem> weak = weak_from_this();
    lockQueue_->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Whether requests are waiting is known only on the lock queue, while the timer is handled
        // on the main thread, hence the hop back in both cases.
        if (self->loadingRequests_.empty()) {
            platform::DispatchQueue::main()->async([weak] {
                if (auto strong = weak.lock()) strong->stopTimer();
            });
            return;
        }
        platform::DispatchQueue::main()->async([weak] {
            if (auto strong = weak.lock()) strong->startTimer();
        });
        self->processLoadingRequests();
    });
}

void GADAssetLoadingVideoPlayerItem::startTimer() {
    // Reached on each pass that has requests waiting, so a timer that is already running is left
    // alone.
    if (playerItemCheckSourceTimer_) return;
    std::weak_ptr<GADAssetLoadingVideoPlayerItem> weak = weak_from_this();
    const double interval = videoConfiguration_->assetLoadingPlayerItemRefreshInterval();
    auto timer = GADMainRunLoopTimer(
        true,
        [weak](platform::Timer&) {
            if (auto self = weak.lock()) self->loadPlayerItemData();
        },
        interval, interval / 10);
    // Stored before the firing, so that a stopTimer reached from it finds this timer to
    // invalidate. The local reference keeps the timer alive meanwhile.
    playerItemCheckSourceTimer_ = timer;
    // The first pass need not wait a whole interval; the firing may itself stop the timer.
    timer->fire();
}

void GADAssetLoadingVideoPlayerItem::stopTimer() {
    // The field is cleared in the same step, so stopping twice is harmless.
    if (auto timer = std::exchange(playerItemCheckSourceTimer_, nullptr)) timer->invalidate();
    std::weak_ptr<GADAssetLoadingVideoPlayerItem> weak = weak_from_this();
    lockQueue_->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        // The buffer goes back to the loader whenever the timer stops, and a later pass can ask
        // for one again. Exchanging the field with null first keeps a repeated stop from returning
        // the same buffer twice.
        if (auto buffer = std::exchange(self->resourceBuffer_, nullptr)) self->assetLoader_->finishedUsingResourceBuffer(buffer);
    });
}

void GADAssetLoadingVideoPlayerItem::handlePlayerItemUpdates() {
    std::shared_ptr<GADVideoPlayer> player;
    // The main thread waits for the lock queue here, so a block on that queue must never wait for
    // the main thread in turn, or both would stall.
    lockQueue_->sync([&] { player = player_.lock(); });
    if (!player) {
        loadingEnabled_ = false;
        return;
    }
    const auto current = playerItem_->currentTime();
    const auto& ranges = playerItem_->loadedTimeRanges();
    const double c = CMTimeGetSeconds(current);
    // Only the first loaded range counts. Without a valid one the loading flag keeps its earlier
    // value.
    if (current.isValid() && !ranges.empty() && ranges.front().start.isValid() && ranges.front().duration.isValid()) {
        const double s = CMTimeGetSeconds(ranges.front().start);
        const double d = CMTimeGetSeconds(ranges.front().duration);
        if (c < s || c > s + d) loadingEnabled_ = true;
        // Seconds loaded ahead of playback: a range from 10 lasting 20 with playback at 12 gives
        // 10 + 20 - 12 = 18. Below the minimum, loading is switched on; from the maximum upwards
        // it is switched off, provided can-play-through has been posted or the configuration
        // ignores it. In between the flag is left as it was, which avoids toggling around a single
        // threshold.
        const double ahead = s + d - c;
        if (ahead < videoConfiguration_->minBufferTimeInterval()) loadingEnabled_ = true;
        if ((videoConfiguration_->videoBufferShouldIgnoreCanPlayThrough() || player->hasPostedCanPlayThrough()) &&
            ahead >= videoConfiguration_->maxBufferTimeInterval())
            loadingEnabled_ = false;
    }
    std::shared_ptr<GADResourceBuffer> buffer;
    lockQueue_->sync([&] { buffer = resourceBuffer_; });
    // The rest only gathers input for updateByteCap, which leaves a buffer with a maxBytes of -1
    // uncapped.
    if (!buffer || !buffer->valid() || buffer->networkSpeedInBytesPerSecond() <= 0 || buffer->maxBytes() == -1) return;
    if (playerItem_->tracks().empty() || !current.isValid() || c == 0) return;
    const auto videoTracks = playerItem_->asset()->tracksWithMediaType(platform::video::AVMediaTypeVideo);
    if (videoTracks.empty() || videoTracks.front()->estimatedDataRate() <= 0) return;
    const float rate = videoTracks.front()->estimatedDataRate();
    // Passed on by value because updateByteCap reads these fields on the lock queue.
    lockQueue_->async([weak = weak_from_this(), rate, c] {
        if (auto self = weak.lock()) {
            self->videoBitRateInBitsPerSecond_ = rate;
            self->playerItemCurrentTimeInterval_ = c;
        }
    });
}

// MARK: Lock queue.

void GADAssetLoadingVideoPlayerItem::processLoadingRequests() {
    if (loadingRequests_.empty()) return;
    // The lowest offset comes first, since the front request decides which buffer is fetched.
    // Requests with equal offsets keep their order of arrival.
    std::stable_sort(loadingRequests_.begin(), loadingRequests_.end(),
                     [](const Request& a, const Request& b) { return nextOffset(*a) < nextOffset(*b); });
    const int64_t noUpdateLimit = videoConfiguration_->assetLoadingPlayerItemNoBufferUpdateMaxContentSize();
    // The counter grows with the bytes delivered, and updateByteCap sets it back to zero when
    // playback advances. Beyond the limit this pass delivers nothing and stops the timer; the next
    // trigger starts counting from zero. A limit of -1 turns the check off.
    if (noUpdateLimit != -1 && loadedContentSizeWithNoBufferUpdate_ > noUpdateLimit) {
        loadedContentSizeWithNoBufferUpdate_ = 0;
        platform::DispatchQueue::main()->async([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->stopTimer();
        });
        return;
    }
    // On failure only the front request is given up. The others stay, and the next pass tries with
    // the lowest offset among them.
    if (!prepareForLoadingByteOffset(nextOffset(*loadingRequests_.front()))) {
        loadingRequests_.front()->finishLoadingWithError(GADInternalErrorWithCode(kNoBufferErrorCode));
        loadingRequests_.erase(loadingRequests_.begin());
        return;
    }
    std::vector<Request> finished;
    for (const Request& request : loadingRequests_) {
        std::optional<platform::Error> error;
        Answer answer = Answer::Done;
        // One request may ask for both information and data. Data is tried only after the
        // information has been given; a wait or a failure there skips it.
        if (request->contentInformationRequest()) answer = loadContentInformation(request, error);
        if (answer == Answer::Done && request->dataRequest()) answer = loadDataRequest(request, error);
        if (answer == Answer::Done) {
            request->finishLoading();
            finished.push_back(request);
        } else if (answer == Answer::Failed) {
            request->finishLoadingWithError(error.value_or(GADInternalErrorWithCode(GADInternalErrorGeneral)));
            finished.push_back(request);
        }
    }
    // Removed after the loop, because erasing inside it would invalidate the iteration.
    std::erase_if(loadingRequests_, [&](const Request& r) { return std::ranges::find(finished, r) != finished.end(); });
    updateByteCap();
}

bool GADAssetLoadingVideoPlayerItem::prepareForLoadingByteOffset(int64_t offset) {
    if (GADResourceBufferCanServe(resourceBuffer_, resourceBufferStartingByteOffset_, offset,
                                  videoConfiguration_->videoAssetLoaderMaxDownloadWaitTimeInterval()))
        return true;
    // Replacing an invalid buffer counts as one failure; the attempt limits in the two load
    // methods compare against this count.
    if (resourceBuffer_ && !resourceBuffer_->valid()) ++numberOfFailedResourceBuffer_;
    platform::Error error;
    auto next = assetLoader_->getResourceBuffer(offset, &error);
    // The loader may answer with the buffer already in use. It is handed back only if it is really
    // being replaced, or if no new one was obtained.
    if (resourceBuffer_ && (!next || next->buffer != resourceBuffer_)) assetLoader_->finishedUsingResourceBuffer(resourceBuffer_);
    resourceBuffer_.reset();
    // Zero makes updateByteCap measure elapsed playback afresh for the new buffer.
    playerItemCachingStartTimeInterval_ = 0;
    if (!next) {
        GADLogErrorEventWithFormat(nullptr, "Error getting resource buffer for rendering video data. Error: %@",
                                   error.localizedDescription());
        return false;
    }
    resourceBuffer_ = next->buffer;
    resourceBufferStartingByteOffset_ = next->startingByteOffset;
    return true;
}

GADAssetLoadingVideoPlayerItem::Answer GADAssetLoadingVideoPlayerItem::loadContentInformation(
    const Request& request, std::optional<platform::Error>& error) {
    const int64_t attempts = videoConfiguration_->assetLoadingPlayerItemMaxContentLoadingFailedAttempts();
    // -1 means unlimited attempts. With a limit of 3, the request fails once three buffers have
    // failed.
    if (attempts != -1 && numberOfFailedResourceBuffer_ >= attempts) {
        error = GADInternalErrorWithCode(kTooManyFailedBuffersErrorCode);
        return Answer::Failed;
    }
    // Waiting leaves the request in the list, to be tried again on the next pass.
    if (!resourceBuffer_ || !headersKnown(*resourceBuffer_)) return Answer::Wait;
    auto* information = request->contentInformationRequest();
    information->setContentType(typeIdentifierForMIMEType(resourceBuffer_->contentType()));
    information->setContentLength(resourceBuffer_->contentLength());
    // Lets the player request data from any offset, for example after a seek, instead of reading
    // from the start.
    information->setByteRangeAccessSupported(true);
    return Answer::Done;
}

GADAssetLoadingVideoPlayerItem::Answer GADAssetLoadingVideoPlayerItem::loadDataRequest(
    const Request& request, std::optional<platform::Error>& error) {
    const int64_t attempts = videoConfiguration_->assetLoadingPlayerItemMaxDataLoadingFailedAttempts();
    if (attempts != -1 && numberOfFailedResourceBuffer_ >= attempts) {
        error = GADInternalErrorWithCode(kTooManyFailedBuffersErrorCode);
        return Answer::Failed;
    }
    auto* data = request->dataRequest();
    const int64_t b = resourceBufferStartingByteOffset_;
    const int64_t o = nextOffset(*request);
    if (!resourceBuffer_ || !resourceBuffer_->valid()) return Answer::Wait;
    const auto n = static_cast<int64_t>(resourceBuffer_->bufferedContentSize());
    // The buffer covers the bytes b to b + n - 1 of the resource. With b = 1000 and n = 500,
    // offset 1499 can be served and 1500 has to wait.
    if (n == 0 || o < b || o > b + n - 1) return Answer::Wait;
    // Bytes still owed: a request for 500 bytes from 1000 that stands at 1200 is owed 1000 + 500 -
    // 1200 = 300.
    int64_t wanted = data->requestedOffset() + data->requestedLength() - o;
    if (data->requestsAllDataToEndOfResource()) {
        if (!headersKnown(*resourceBuffer_)) return Answer::Wait;
        if (resourceBuffer_->contentLength() >= 1) {
            // The content length is counted from the buffer's start, so the resource ends at
            // contentLength + b. With a length of 4000, b = 1000 and o = 1500, 3500 bytes are
            // owed. A length below 1 leaves the request's own figure in use.
            wanted = resourceBuffer_->contentLength() + b - o;
            if (wanted < 0) return Answer::Done;
        }
    }
    if (wanted < 1) return Answer::Done;
    // No more than the buffer holds past o: with 600 bytes owed, b = 1000, n = 500 and o = 1200,
    // only 300 are sent now.
    int64_t length = std::min(wanted, b + n - o);
    const int64_t chunk = videoConfiguration_->videoAssetMaxLoadableChunkSizeInBytes();
    // A chunk size other than -1 also limits one response; the remainder follows in later passes.
    if (chunk != -1 && length >= chunk) length = chunk;
    std::optional<platform::Error> readError;
    // The buffer counts from its own start, so the resource offset is shifted by b.
    auto bytes = resourceBuffer_->dataWithRange(static_cast<uint64_t>(o - b), static_cast<uint64_t>(length), &readError);
    if (readError) {
        error = readError;
        return Answer::Failed;
    }
    if (!bytes || bytes->empty()) return Answer::Wait;
    loadedContentSizeWithNoBufferUpdate_ += static_cast<int64_t>(bytes->size());
    data->respondWithData(*bytes);
    // Done only when everything owed has been sent. Otherwise the request stays listed, and the
    // next pass continues from the current offset, which responding has moved forward.
    return static_cast<int64_t>(bytes->size()) >= wanted ? Answer::Done : Answer::Wait;
}

void GADAssetLoadingVideoPlayerItem::updateByteCap() {
    // A completed buffer has nothing left to hold back, and one with a maxBytes of -1 is meant to
    // stay uncapped.
    if (!resourceBuffer_ || !resourceBuffer_->valid() || resourceBuffer_->completed() ||
        resourceBuffer_->maxBytes() == -1)
        return;
    const double c = playerItemCurrentTimeInterval_;
    if (c <= 0 || videoBitRateInBitsPerSecond_ <= 0) return;
    // Measuring starts at the first known position after a buffer change, and again when playback
    // jumps back before the start point.
    if (c < playerItemCachingStartTimeInterval_ || playerItemCachingStartTimeInterval_ <= 0) {
        playerItemCachingStartTimeInterval_ = c;
        loadedContentSizeWithNoBufferUpdate_ = 0;
    }
    const double elapsed = c - playerItemCachingStartTimeInterval_;
    // Playback has moved on, so the bytes delivered so far no longer count towards the limit
    // checked in processLoadingRequests.
    if (elapsed > 0) loadedContentSizeWithNoBufferUpdate_ = 0;
    // The cap grows with playback, and dividing by 8 turns bits into bytes. With 10 s elapsed, a
    // maximum buffer of 30 s and 4,000,000 bits per second, it is 40 * 4,000,000 / 8 = 20,000,000
    // bytes.
    auto cap = GADSaturatingInteger((elapsed + videoConfiguration_->maxBufferTimeInterval()) *
                                    videoBitRateInBitsPerSecond_ / 8);
    if (GADSettings::sharedInstance()->boolForKey("enable_asset_loading_video_plaer_item_max_buffer_in_bytes")) {
        const int64_t limit = videoConfiguration_->videoAssetLoaderMaxContentSizeInBytes();
        // The smaller figure wins unless the limit is -1: a limit of 15,000,000 would lower the
        // 20,000,000 above to 15,000,000.
        if (limit != -1) cap = std::min(cap, limit);
    }
    resourceBuffer_->setMaxBytes(cap);
}
