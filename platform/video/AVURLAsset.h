#pragma once
// A video at a URL: a file, an http(s) resource (read through our URL session with ranged
// requests), or any other scheme, whose bytes the resource loader's delegate supplies.
// Creating one reads nothing. Loading its keys ("duration", "tracks", "playable") runs a probe
// pipeline that reads the header and decodes up to the first frame (while an item of the asset
// reads it, the item's pipeline answers instead); a video that cannot be read or decoded fails
// every key with the error, and a key of no meaning here always fails.
//
// Contract: thread-safe. Completions of key loading run once each, on a background queue.
// Values read before their key has loaded are empty (an invalid duration, no tracks).

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/net/URL.h"
#include "platform/video/AVAssetTrack.h"
#include "platform/video/CMTime.h"

namespace platform::video {

class AVAssetResourceLoader;
class MediaPipeline;

class AVURLAsset : public Object {
public:
    static std::shared_ptr<AVURLAsset> make(platform::URL url);
    // Null when `url` is not a URL.
    static std::shared_ptr<AVURLAsset> make(std::string_view url);
    ~AVURLAsset() override;

    const platform::URL& URL() const { return url_; }
    const std::shared_ptr<AVAssetResourceLoader>& resourceLoader() const { return resourceLoader_; }

    void loadValuesAsynchronouslyForKeys(std::vector<std::string> keys, std::function<void()> completion);
    AVKeyValueStatus statusOfValueForKey(const std::string& key, Error* error = nullptr) const;
    // Ends loading for the keys asked for (their completions still run, with the keys cancelled).
    void cancelLoading();

    CMTime duration() const;
    std::vector<std::shared_ptr<AVAssetTrack>> tracks() const;
    std::vector<std::shared_ptr<AVAssetTrack>> tracksWithMediaType(const std::string& mediaType) const;
    bool isPlayable() const;

    // What a pipeline found out about the video (the probe's, or an item's that got there first).
    struct Facts {
        double duration = 0;
        std::vector<AVAssetTrack::Description> tracks;
    };
    void learn(const Facts& facts);
    // Main thread: the probe failed.
    void failLoading(const Error& error);

private:
    friend class AVPlayerItem;
    explicit AVURLAsset(platform::URL url);
    void startProbe();
    void finishWaiters();
    // Main thread: an item's pipeline reads the video and learns its facts for the asset. While
    // one does, the probe stands down: a resource loader's delegate may serve one request at a
    // time and fail the one it had for the newcomer.
    void itemStartedReading();
    void itemStoppedReading();

    const platform::URL url_;
    const std::shared_ptr<AVAssetResourceLoader> resourceLoader_;
    mutable std::mutex mutex_;
    enum class State { NotLoaded, Loading, Loaded, Failed, Cancelled } state_ = State::NotLoaded;  // guarded
    std::optional<Error> error_;                                      // guarded
    double duration_ = 0;                                             // guarded
    std::vector<std::shared_ptr<AVAssetTrack>> tracks_;               // guarded
    std::vector<std::function<void()>> waiters_;                      // guarded
    int readingItems_ = 0;                                            // guarded
    std::unique_ptr<MediaPipeline> probe_;                            // main thread
};

}  // namespace platform::video
