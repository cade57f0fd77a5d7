#pragma once
// One playback of an asset. Given to a player, the item requests the stream (with
// "Icy-MetaData: 1"), decodes it and reports its status: unknown while loading, readyToPlay once
// the first audio is decoded, failed with an error when the stream cannot be fetched or decoded,
// or when it ends or drops: a live stream has no end, so an ending is a failure, never silence
// that claims to play. Timed metadata goes to the item's metadata outputs.
//
// However fast a station sends, a playing item holds about AudioPipeline::kQueueLimit bytes of
// stream (plus what the network had already read when it paused): it suspends the source while
// its pipeline's input is full. A URL that no source can fetch fails too, from the main queue
// like every other failure, never inside the call that gave the item to a player.
//
// Contract: main thread only (creation excepted). "status" is key-value observable (its value an
// integer: 0 unknown, 1 ready to play, 2 failed); observers run on the main thread. An item
// belongs to at most one player; it fetches only while it is a player's current item.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

namespace platform {

class AVURLAsset;
class AVPlayer;
class AVPlayerItemMetadataOutput;
class AudioPipeline;
class StreamSource;
class ItemFeed;
struct StreamResponse;

enum class AVPlayerItemStatus : int64_t { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

inline constexpr const char* AVFoundationErrorDomain = "AVFoundationErrorDomain";
inline constexpr int64_t AVErrorUnknown = -11800;
inline constexpr int64_t AVErrorContentIsUnavailable = -11863;
inline constexpr int64_t AVErrorFileFormatNotRecognized = -11828;

class AVPlayerItem : public Object {
public:
    static std::shared_ptr<AVPlayerItem> make(std::shared_ptr<AVURLAsset> asset);
    ~AVPlayerItem() override;

    const std::shared_ptr<AVURLAsset>& asset() const { return asset_; }
    AVPlayerItemStatus status() const { return status_; }
    // Present once the status is failed.
    const std::optional<Error>& error() const { return error_; }

    void addOutput(std::shared_ptr<AVPlayerItemMetadataOutput> output);
    void removeOutput(const std::shared_ptr<AVPlayerItemMetadataOutput>& output);
    const std::vector<std::shared_ptr<AVPlayerItemMetadataOutput>>& outputs() const { return outputs_; }

    Value valueForKey(std::string_view key) const override;

    // Bytes a paused item holds before it lets go of the stream; playing again then requests the
    // stream afresh, at the live position.
    static constexpr uint64_t kPausedBufferLimit = 4 * 1024 * 1024;

private:
    friend class AVPlayer;
    friend class ItemFeed;
    explicit AVPlayerItem(std::shared_ptr<AVURLAsset> asset);

    // Called by the player.
    // `play` is the player's wish as the item starts loading: the stream's first byte may
    // arrive before attach() returns, and must meet the flow control of a playing item.
    void attach(const std::shared_ptr<AVPlayer>& player, bool play);
    void detach();
    void setWantsToPlay(bool play);
    bool isRendering() const { return rendering_; }

    // Loading, on the main thread.
    void startLoading();
    void stopLoading();
    void feedDidReceiveResponse(const StreamResponse& response);
    void feedDidFinish(const std::optional<Error>& error);
    void feedExceededPausedLimit();
    void pipelineDidEnd();
    void fail(Error error);
    void setStatus(AVPlayerItemStatus status);
    void setRendering(bool rendering);

    std::shared_ptr<AVURLAsset> asset_;
    AVPlayerItemStatus status_ = AVPlayerItemStatus::Unknown;
    std::optional<Error> error_;
    std::vector<std::shared_ptr<AVPlayerItemMetadataOutput>> outputs_;
    // The title of the stream now playing, while its pipeline runs.
    std::optional<std::string> streamTitle_;

    std::weak_ptr<AVPlayer> player_;
    bool wantsToPlay_ = false;
    bool rendering_ = false;
    std::shared_ptr<StreamSource> source_;
    std::shared_ptr<ItemFeed> feed_;
    std::unique_ptr<AudioPipeline> pipeline_;
    std::optional<Error> finishError_;
    bool suspended_ = false;
};

}  // namespace platform
