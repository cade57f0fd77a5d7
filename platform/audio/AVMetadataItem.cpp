/*
 * Builds metadata items complete in one step and hands their value back on the main queue, since
 * an item holds it from creation.
 */
#include "platform/audio/AVMetadataItem.h"

#include "platform/core/DispatchQueue.h"

namespace platform {

std::shared_ptr<AVMetadataItem> AVMetadataItem::make(std::string identifier, std::string keySpace, std::string key,
                                                     std::string commonKey, Value value) {
    std::shared_ptr<AVMetadataItem> item(new AVMetadataItem());
    item->identifier_ = std::move(identifier);
    item->keySpace_ = std::move(keySpace);
    item->key_ = std::move(key);
    item->commonKey_ = std::move(commonKey);
    item->value_ = std::move(value);
    return item;
}

void AVMetadataItem::loadValue(std::function<void(Result<Value>)> completion) const {
    // The block takes its own copy of the value, so the item may be destroyed before the
    // completion runs.
    DispatchQueue::main()->async([value = value_, completion = std::move(completion)] { completion(value); });
}

}  // namespace platform
