/*
 * Keeps the info dictionary and the inputs of the playback state behind one mutex. Setters
 * announce a change before and after it but outside the lock, because observers run on the same
 * thread and may read the new value back through the locking getters. Getters return copies, so
 * callers hold nothing that a later change could alter under them.
 */
#include "platform/audio/MPNowPlayingInfoCenter.h"

#include "platform/audio/MPRISPublisher.h"

namespace platform {

const std::shared_ptr<MPNowPlayingInfoCenter>& MPNowPlayingInfoCenter::defaultCenter() {
    // The pointer is not deleted, so the center stays usable while static objects are destroyed at
    // exit.
    static auto* center = new std::shared_ptr<MPNowPlayingInfoCenter>(new MPNowPlayingInfoCenter());
    MPRISPublisher::ensurePublished();
    return *center;
}

std::optional<NowPlayingInfo> MPNowPlayingInfoCenter::nowPlayingInfo() const {
    std::lock_guard lock(mutex_);
    return info_;
}

void MPNowPlayingInfoCenter::setNowPlayingInfo(std::optional<NowPlayingInfo> info) {
    willChangeValue("nowPlayingInfo");
    {
        std::lock_guard lock(mutex_);
        info_ = std::move(info);
    }
    didChangeValue("nowPlayingInfo");
}

MPNowPlayingPlaybackState MPNowPlayingInfoCenter::playbackState() const {
    std::lock_guard lock(mutex_);
    // An explicit state wins; setting Unknown hands the decision back to the players. If two
    // players start and one stops, the count is 1 and the state Playing; when the other stops, it
    // is Paused.
    if (explicitState_ != MPNowPlayingPlaybackState::Unknown) return explicitState_;
    if (activePlayers_ > 0) return MPNowPlayingPlaybackState::Playing;
    return everPlayed_ ? MPNowPlayingPlaybackState::Paused : MPNowPlayingPlaybackState::Unknown;
}

void MPNowPlayingInfoCenter::setPlaybackState(MPNowPlayingPlaybackState state) {
    willChangeValue("playbackState");
    {
        std::lock_guard lock(mutex_);
        explicitState_ = state;
    }
    didChangeValue("playbackState");
}

void MPNowPlayingInfoCenter::playerActivityDidChange(bool playing) {
    willChangeValue("playbackState");
    {
        std::lock_guard lock(mutex_);
        activePlayers_ += playing ? 1 : -1;
        // A stop without a matching start must not leave -1, or the next start would reach only 0
        // and not count as playing. Players should report changes only, since two starts count
        // twice.
        if (activePlayers_ < 0) activePlayers_ = 0;
        everPlayed_ = everPlayed_ || playing;
    }
    didChangeValue("playbackState");
}

std::optional<std::string> MPNowPlayingInfoCenter::stringForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (!info_) return std::nullopt;
    const auto it = info_->find(key);
    if (it == info_->end()) return std::nullopt;
    // The artwork entry and values that are not strings read as absent.
    const Value* value = std::get_if<Value>(&it->second);
    if (!value || !value->isString()) return std::nullopt;
    return *value->asString();
}

std::shared_ptr<MPMediaItemArtwork> MPNowPlayingInfoCenter::artwork() const {
    std::lock_guard lock(mutex_);
    if (!info_) return nullptr;
    const auto it = info_->find(MPMediaItemPropertyArtwork);
    if (it == info_->end()) return nullptr;
    const auto* artwork = std::get_if<std::shared_ptr<MPMediaItemArtwork>>(&it->second);
    return artwork ? *artwork : nullptr;
}

Value MPNowPlayingInfoCenter::valueForKey(std::string_view key) const {
    // playbackState() locks mutex_ itself, so this comes before the lock below.
    if (key == "playbackState") return Value(static_cast<int64_t>(playbackState()));
    if (key != "nowPlayingInfo") return Object::valueForKey(key);
    std::lock_guard lock(mutex_);
    if (!info_) return Value();
    Value::Dictionary out;
    for (const auto& [name, entry] : *info_) {
        if (const Value* value = std::get_if<Value>(&entry)) {
            out[name] = *value;
        } else if (const auto& artwork = std::get<std::shared_ptr<MPMediaItemArtwork>>(entry)) {
            // A Value cannot hold the artwork object, so its size stands in for it; a null artwork
            // is left out.
            out[name] = Value::dictionary({{"width", artwork->bounds().width}, {"height", artwork->bounds().height}});
        }
    }
    return Value(std::move(out));
}

void MPNowPlayingInfoCenter::resetForTesting() {
    // Called without the lock, which it takes itself; mutex_ is not recursive.
    setNowPlayingInfo(std::nullopt);
    willChangeValue("playbackState");
    {
        std::lock_guard lock(mutex_);
        explicitState_ = MPNowPlayingPlaybackState::Unknown;
        activePlayers_ = 0;
        everPlayed_ = false;
    }
    didChangeValue("playbackState");
}

}  // namespace platform
