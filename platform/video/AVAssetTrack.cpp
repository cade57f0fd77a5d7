/*
 * Serves the fixed description of one track, so loading its keys needs no work and a key's status
 * depends only on its name.
 */
#include "platform/video/AVAssetTrack.h"

#include <set>

#include "platform/core/DispatchQueue.h"

namespace platform::video {

std::shared_ptr<AVAssetTrack> AVAssetTrack::make(Description description) {
    return std::shared_ptr<AVAssetTrack>(new AVAssetTrack(std::move(description)));
}

// The keys are not looked at; a null completion queues nothing.
void AVAssetTrack::loadValuesAsynchronouslyForKeys(const std::vector<std::string>&, std::function<void()> completion) {
    if (completion) DispatchQueue::global()->async(std::move(completion));
}

// An unlisted key reports Failed rather than Unknown, since no later load could supply it.
AVKeyValueStatus AVAssetTrack::statusOfValueForKey(const std::string& key) const {
    static const std::set<std::string> known{"trackID", "mediaType", "naturalSize", "preferredTransform",
                                             "nominalFrameRate", "estimatedDataRate"};
    return known.count(key) ? AVKeyValueStatus::Loaded : AVKeyValueStatus::Failed;
}

}  // namespace platform::video
