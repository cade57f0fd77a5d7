/*
 * Turns stream titles into metadata groups and passes them to a delegate. The item calls
 * streamTitleDidArrive, which filters by identifier, drops a repeat and builds the group; a block
 * on the chosen queue then looks up the delegate and calls it. The mutex guards the delegate, the
 * queue and the last title, because a delivery may run on another thread than the item's.
 */
#include "platform/audio/AVPlayerItemMetadataOutput.h"

#include <algorithm>

#include "platform/audio/StreamTitleLimit.h"
#include "platform/core/DispatchQueue.h"

namespace platform {

std::shared_ptr<AVPlayerItemMetadataOutput> AVPlayerItemMetadataOutput::make(std::vector<std::string> identifiers) {
    std::shared_ptr<AVPlayerItemMetadataOutput> output(new AVPlayerItemMetadataOutput());
    output->identifiers_ = std::move(identifiers);
    return output;
}

void AVPlayerItemMetadataOutput::setDelegate(std::weak_ptr<AVPlayerItemMetadataOutputPushDelegate> delegate,
                                             std::shared_ptr<DispatchQueue> queue) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
    // A null queue selects the main one.
    queue_ = queue ? std::move(queue) : DispatchQueue::main();
}

std::shared_ptr<AVPlayerItemMetadataOutputPushDelegate> AVPlayerItemMetadataOutput::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

std::shared_ptr<DispatchQueue> AVPlayerItemMetadataOutput::delegateQueue() const {
    std::lock_guard lock(mutex_);
    return queue_;
}

void AVPlayerItemMetadataOutput::streamTitleDidArrive(std::string_view arrived) {
    // Cut before the comparison below, so two long titles that differ only past the limit count as
    // a repeat.
    const std::string title(capStreamTitle(arrived));
    std::shared_ptr<DispatchQueue> queue;
    {
        std::lock_guard lock(mutex_);
        if (!identifiers_.empty() &&
            std::find(identifiers_.begin(), identifiers_.end(), AVMetadataIdentifierIcyMetadataStreamTitle) ==
                identifiers_.end())
            return;
        if (lastTitle_ == title) return;
        lastTitle_ = title;
        queue = queue_;
    }
    if (!queue) return;
    AVTimedMetadataGroup group;
    group.items.push_back(AVMetadataItem::make(AVMetadataIdentifierIcyMetadataStreamTitle, AVMetadataKeySpaceIcy,
                                               AVMetadataIcyMetadataKeyStreamTitle, AVMetadataCommonKeyTitle,
                                               Value(title)));
    std::weak_ptr<AVPlayerItemMetadataOutput> weak =
        std::static_pointer_cast<AVPlayerItemMetadataOutput>(shared_from_this());
    // mutex_ is released by now, as delegate() has to lock it again. The block holds the output
    // weakly, so a delivery that outlives it is dropped; the delegate is held strongly during its
    // call.
    queue->async([weak, groups = std::vector<AVTimedMetadataGroup>{std::move(group)}] {
        auto self = weak.lock();
        if (!self) return;
        if (auto delegate = self->delegate()) delegate->metadataOutputDidOutputTimedMetadataGroups(self, groups);
    });
}

}  // namespace platform

