#pragma once
// Hands the timed metadata of a player item to a delegate, on the delegate's queue. Like the
// phone's, it reports a new group when the stream's metadata changes, not for every repeat of
// the same title (many servers repeat the title in every ICY block).
//
// Contract: groups are delivered in stream order, asynchronously on the delegate queue; the
// delegate is held weakly and read when each delivery runs. A title equal to the last one
// delivered by this output is not delivered again. Every title is cut to kMaxStreamTitleBytes
// (StreamTitleLimit.h), whatever carried it.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AVMetadataItem.h"
#include "platform/foundation/Object.h"

namespace platform {

class AVPlayerItemMetadataOutput;
class DispatchQueue;

class AVPlayerItemMetadataOutputPushDelegate {
public:
    virtual ~AVPlayerItemMetadataOutputPushDelegate() = default;
    // The phone also passes the item track the metadata came from; a stream here has one track,
    // which is not modelled.
    virtual void metadataOutputDidOutputTimedMetadataGroups(const std::shared_ptr<AVPlayerItemMetadataOutput>& output,
                                                            const std::vector<AVTimedMetadataGroup>& groups) = 0;
};

class AVPlayerItemMetadataOutput : public Object {
public:
    // `identifiers` empty: every kind of metadata. Otherwise only items with those identifiers.
    static std::shared_ptr<AVPlayerItemMetadataOutput> make(std::vector<std::string> identifiers = {});

    void setDelegate(std::weak_ptr<AVPlayerItemMetadataOutputPushDelegate> delegate,
                     std::shared_ptr<DispatchQueue> queue);
    std::shared_ptr<AVPlayerItemMetadataOutputPushDelegate> delegate() const;
    std::shared_ptr<DispatchQueue> delegateQueue() const;

    // Called by the player item for every stream title it meets, from the ICY blocks or from
    // tags inside the audio (main thread). Titles longer than kMaxStreamTitleBytes are cut.
    void streamTitleDidArrive(std::string_view title);

private:
    AVPlayerItemMetadataOutput() = default;
    mutable std::mutex mutex_;
    std::vector<std::string> identifiers_;
    std::weak_ptr<AVPlayerItemMetadataOutputPushDelegate> delegate_;
    std::shared_ptr<DispatchQueue> queue_;
    std::optional<std::string> lastTitle_;
};

}  // namespace platform
