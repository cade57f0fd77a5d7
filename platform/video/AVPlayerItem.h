#pragma once
// One playback of an asset. It loads when a player takes it: status unknown, then readyToPlay
// once its pipeline has decoded up to the first frame, or failed with an error (unreadable
// bytes, an error status, no decoder). Its buffer state follows the bytes in hand: the loaded
// time range is the part of the video the current read holds (by bytes, at the video's average
// rate), playback is likely to keep up when the read is complete or holds
// kLikelyToKeepUpSeconds ahead of the current time, the buffer is full when the source has been
// paused because the pipeline holds enough, and empty when the pipeline ran out while the read
// goes on. At its end it posts AVPlayerItemDidPlayToEndTimeNotification (sender: the item) on
// the default notification centre.
//
// Contract: main thread only (creation excepted). Key-value observable: "status" (integer: 0
// unknown, 1 ready, 2 failed), "duration", "loadedTimeRanges", "playbackLikelyToKeepUp",
// "playbackBufferEmpty", "playbackBufferFull", "tracks", "presentationSize"; observers run on the
// main thread. An item belongs to at most one player at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/ui/animation/CGImage.h"
#include "platform/util/Geometry.h"
#include "platform/video/AVAssetTrack.h"
#include "platform/video/CMTime.h"

namespace platform::video {

class AVURLAsset;
class AVPlayer;
class MediaPipeline;

inline constexpr const char* AVPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";

enum class AVPlayerItemStatus : int64_t { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

struct AVPlayerItemTrack {
    std::shared_ptr<AVAssetTrack> assetTrack;
    bool enabled = true;
};

struct AVPlayerItemAccessLogEvent {
    std::string URI;
    int64_t numberOfBytesTransferred = 0;
    int64_t numberOfDroppedVideoFrames = 0;
    double indicatedBitrate = 0;  // bits per second of the resource, -1 when unknown
};

struct AVPlayerItemAccessLog {
    std::vector<AVPlayerItemAccessLogEvent> events;
};

class AVPlayerItem : public Object {
public:
    static constexpr double kLikelyToKeepUpSeconds = 2;

    static std::shared_ptr<AVPlayerItem> make(std::shared_ptr<AVURLAsset> asset);
    ~AVPlayerItem() override;

    const std::shared_ptr<AVURLAsset>& asset() const { return asset_; }
    AVPlayerItemStatus status() const { return status_; }
    const std::optional<Error>& error() const { return error_; }
    CMTime duration() const;
    CMTime currentTime() const;
    const std::vector<CMTimeRange>& loadedTimeRanges() const { return loadedTimeRanges_; }
    bool isPlaybackLikelyToKeepUp() const { return likelyToKeepUp_; }
    bool isPlaybackBufferEmpty() const { return bufferEmpty_; }
    bool isPlaybackBufferFull() const { return bufferFull_; }
    const std::vector<AVPlayerItemTrack>& tracks() const { return tracks_; }
    CGSize presentationSize() const { return presentationSize_; }
    // Null before the item has loaded anything.
    std::optional<AVPlayerItemAccessLog> accessLog() const;
    // The last frame decoded (null before the first).
    const std::shared_ptr<const CGImage>& currentFrame() const { return frame_; }

    // `completion` (main thread) gets false when the seek was replaced or the item cannot seek.
    void seekToTime(CMTime time, std::function<void(bool finished)> completion = nullptr);

    Value valueForKey(std::string_view key) const override;

    // Buffer facts a test makes the item report in place of its pipeline's, so that a stall and
    // the buffer that ends it come when the test says. Published at once, as a change of the
    // item's own would be (observers and the player hear of it), and kept from then on; its time
    // and everything else still come from the pipeline.
    struct BufferStateForTesting {
        std::vector<CMTimeRange> loadedTimeRanges;
        bool likelyToKeepUp = false;
        bool bufferEmpty = false;
    };
    void setBufferStateForTesting(BufferStateForTesting state);

private:
    friend class AVPlayer;
    explicit AVPlayerItem(std::shared_ptr<AVURLAsset> asset);

    // Called by the player.
    void attach(const std::shared_ptr<AVPlayer>& player, bool play);
    void detach();
    void setWantsToPlay(bool play);
    // The speed to play at when playing (positive).
    void setPlaybackRate(float rate);
    void setVolume(float volume, bool muted);
    void updateBuffering();
    void publishBuffering(std::vector<CMTimeRange> ranges, bool full, bool empty, bool likelyToKeepUp);
    bool hasEnded() const { return ended_; }

    void ready(double duration, int width, int height, double frameRate, double dataRate, bool hasVideo, bool hasAudio);
    void fail(Error error);
    void didEnd();
    void showFrame(std::shared_ptr<const CGImage> frame);
    template <typename T>
    void change(const char* key, T& field, T value);

    std::shared_ptr<AVURLAsset> asset_;
    std::weak_ptr<AVPlayer> player_;
    std::unique_ptr<MediaPipeline> pipeline_;
    AVPlayerItemStatus status_ = AVPlayerItemStatus::Unknown;
    std::optional<Error> error_;
    double duration_ = 0;
    bool durationKnown_ = false;
    std::vector<CMTimeRange> loadedTimeRanges_;
    bool likelyToKeepUp_ = false, bufferEmpty_ = false, bufferFull_ = false;
    std::vector<AVPlayerItemTrack> tracks_;
    CGSize presentationSize_{};
    std::shared_ptr<const CGImage> frame_;
    bool wantsToPlay_ = false;
    float playbackRate_ = 1;
    bool ended_ = false;
    float volume_ = 1;
    bool muted_ = false;
    // Where the item stands while it has no pipeline.
    double restingTime_ = 0;
    std::optional<BufferStateForTesting> bufferStateForTesting_;
};

}  // namespace platform::video
