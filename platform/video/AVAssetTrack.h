#pragma once
// One track of an asset as its pipeline found it: the media type ("vide" or "soun") and, for
// video, its size, frame rate and an estimate of its data rate. Values are fixed once made, so
// loading a track's keys only waits for the asset's.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/util/Geometry.h"

namespace platform::video {

inline constexpr const char* AVMediaTypeVideo = "vide";
inline constexpr const char* AVMediaTypeAudio = "soun";

enum class AVKeyValueStatus : int64_t { Unknown = 0, Loading = 1, Loaded = 2, Failed = 3, Cancelled = 4 };

class AVAssetTrack : public Object {
public:
    struct Description {
        int32_t trackID = 0;
        std::string mediaType;
        CGSize naturalSize{};
        float nominalFrameRate = 0;
        float estimatedDataRate = 0;  // bits per second
    };
    static std::shared_ptr<AVAssetTrack> make(Description description);

    int32_t trackID() const { return d_.trackID; }
    const std::string& mediaType() const { return d_.mediaType; }
    CGSize naturalSize() const { return d_.naturalSize; }
    CGAffineTransform preferredTransform() const { return CGAffineTransformIdentity; }
    float nominalFrameRate() const { return d_.nominalFrameRate; }
    float estimatedDataRate() const { return d_.estimatedDataRate; }

    // The keys above are known when the track exists: the completion runs at once, on a
    // background queue as the asset's does.
    void loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> completion);
    AVKeyValueStatus statusOfValueForKey(const std::string& key) const;

private:
    explicit AVAssetTrack(Description d) : d_(std::move(d)) {}
    Description d_;
};

}  // namespace platform::video
