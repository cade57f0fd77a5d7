#pragma once
// The system's Now Playing information: a dictionary that the application replaces whole, shown
// by the desktop (lock screen, media controls) through the MPRIS player that this library
// publishes on the session bus. The playback state follows the application's players unless the
// application sets one itself.
//
// Contract: thread-safe. "nowPlayingInfo" and "playbackState" are key-value observable; the
// observers run on the thread that made the change.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "platform/audio/MPMediaItemArtwork.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace platform {

// Keys (the phone's string values).
inline constexpr const char* MPMediaItemPropertyTitle = "title";
inline constexpr const char* MPMediaItemPropertyArtist = "artist";
inline constexpr const char* MPMediaItemPropertyAlbumTitle = "albumTitle";
inline constexpr const char* MPMediaItemPropertyArtwork = "artwork";
inline constexpr const char* MPNowPlayingInfoPropertyIsLiveStream = "MPNowPlayingInfoPropertyIsLiveStream";
inline constexpr const char* MPNowPlayingInfoPropertyPlaybackRate = "MPNowPlayingInfoPropertyPlaybackRate";

// A value of the dictionary: a property-list value, or the artwork object.
using NowPlayingInfoValue = std::variant<Value, std::shared_ptr<MPMediaItemArtwork>>;
using NowPlayingInfo = std::map<std::string, NowPlayingInfoValue, std::less<>>;

enum class MPNowPlayingPlaybackState : int64_t { Unknown = 0, Playing = 1, Paused = 2, Stopped = 3, Interrupted = 4 };

class MPNowPlayingInfoCenter : public Object {
public:
    static const std::shared_ptr<MPNowPlayingInfoCenter>& defaultCenter();

    std::optional<NowPlayingInfo> nowPlayingInfo() const;
    void setNowPlayingInfo(std::optional<NowPlayingInfo> info);

    // The state set by the application, or else the one its players imply.
    MPNowPlayingPlaybackState playbackState() const;
    void setPlaybackState(MPNowPlayingPlaybackState state);

    // Players report whether audio of theirs is rendering.
    void playerActivityDidChange(bool playing);

    Value valueForKey(std::string_view key) const override;

    // Typed reads of one entry: a string, a boolean, the artwork.
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::shared_ptr<MPMediaItemArtwork> artwork() const;

    void resetForTesting();

private:
    MPNowPlayingInfoCenter() = default;
    mutable std::mutex mutex_;
    std::optional<NowPlayingInfo> info_;
    MPNowPlayingPlaybackState explicitState_ = MPNowPlayingPlaybackState::Unknown;
    int activePlayers_ = 0;
    bool everPlayed_ = false;
};

}  // namespace platform
