#pragma once
// Plays the station's live stream. It sets up the audio session for background playback and the
// remote commands, starts the stream of its own configuration one second after it is made,
// builds a fresh item and player for every start, follows interruptions and the loss of the
// output device, keeps the Now Playing information current, and turns the stream's titles into
// the published artist and song, then looks up their cover art.
//
// Published (main thread only, announced before they change): isPlaying, currentTrack,
// currentArtist, artworkImage. isPlaying is true from the moment the player is asked to play
// until a pause, an interruption, the loss of the output device, a failed stream or teardown;
// it never claims playback when there is no player or the stream has failed.
//
// Remote commands: play plays, pause pauses, toggle toggles. After an interruption the stream
// resumes only when it was playing as the interruption began and the system says it should.
//
// The audio session is shared with the ad SDK: when an ad video with sound makes it solo, the
// stream pauses as for an interruption, and as soon as no ad video with sound plays any more (the
// video was muted, which makes the session ambient and mixable, or the last one stopped and the
// session got the player's own category back), the player activates the session again when it
// must and plays on, unless the user paused or played meanwhile. Muted ad videos leave the
// session mixable and the stream playing.
//
// Cover art: at most one lookup starts per 2.0 s; a title that arrives sooner is looked up once
// the interval has passed (the latest title then), never dropped. Results of a lookup, logo or
// fallback made for an earlier title never replace the artwork of the current one.
//
// Threading: every member is read and written on the main thread. Network waits and image
// decoding run on background queues; their results come back through the main queue, and every
// callback holds the player weakly (the one-second start-up wait excepted, which keeps it).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config/ConfigurationManager.h"
#include "app/player/ArtworkImage.h"
#include "app/player/iTunesService.h"
#include "platform/audio/AVPlayerItemMetadataOutput.h"
#include "platform/audio/MPRemoteCommand.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/ui/declarative/State.h"

namespace platform {
class AVPlayer;
class AVPlayerItem;
}  // namespace platform

namespace app {

inline constexpr const char* kFallbackLogoName = "LogoRadio";
inline constexpr const char* kArtistDefaultKey = "notification_artist_default";

class AudioPlayer : public platform::declarative::ObservableObject,
                    public platform::AVPlayerItemMetadataOutputPushDelegate {
public:
    static constexpr double minimumFetchInterval = 2.0;
    static constexpr double startDelay = 1.0;

    static std::shared_ptr<AudioPlayer> make(std::shared_ptr<ConfigurationManager> configManager);
    ~AudioPlayer() override;

    bool isPlaying() const { return isPlaying_.get(); }
    const std::string& currentTrack() const { return currentTrack_.get(); }
    const std::string& currentArtist() const { return currentArtist_.get(); }
    const std::shared_ptr<const ArtworkImage>& artworkImage() const { return artworkImage_.get(); }
    platform::declarative::Published<bool>& isPlayingPublisher() { return isPlaying_; }
    platform::declarative::Published<std::string>& currentTrackPublisher() { return currentTrack_; }
    platform::declarative::Published<std::string>& currentArtistPublisher() { return currentArtist_; }
    platform::declarative::Published<std::shared_ptr<const ArtworkImage>>& artworkImagePublisher() {
        return artworkImage_;
    }

    const std::shared_ptr<ConfigurationManager>& configManager() const { return configManager_; }
    const std::shared_ptr<platform::AVPlayer>& player() const { return player_; }
    const std::shared_ptr<platform::AVPlayerItem>& playerItem() const { return playerItem_; }
    const std::shared_ptr<platform::AVPlayerItemMetadataOutput>& metadataOutput() const { return metadataOutput_; }
    // Monotonic time at which the latest cover-art lookup began.
    std::optional<double> lastFetchTime() const { return lastFetchTime_; }
    const iTunesService& artworkService() const { return iTunes_; }

    // Builds a new item and player for the stream at `url` and plays it; a text that is not a
    // URL builds nothing.
    void setupPlayer(const std::string& url);
    void togglePlayPause();
    // Pauses, drops the player and the item, clears the Now Playing information.
    void stop();
    void updateNowPlayingInfo();

    // The stream's timed metadata: the first item of the first group is the title; no group, or
    // an empty first group, clears the title.
    void handleTimedMetadata(const std::vector<platform::AVTimedMetadataGroup>& groups);
    void metadataOutputDidOutputTimedMetadataGroups(const std::shared_ptr<platform::AVPlayerItemMetadataOutput>& output,
                                                    const std::vector<platform::AVTimedMetadataGroup>& groups) override;

    // Shows the bundle's "LogoRadio" image, when the bundle has one.
    void loadFallbackLogo();

private:
    explicit AudioPlayer(std::shared_ptr<ConfigurationManager> configManager);
    std::shared_ptr<AudioPlayer> self();
    std::weak_ptr<AudioPlayer> weakSelf();

    void setupAudioSession();
    void setupRemoteCommands();
    void scheduleStart();

    // Playback state changes.
    void play();
    void pause();
    void itemStatusDidChange(const platform::KeyValueChange& change);
    void handleInterruption(const platform::Notification& notification);
    void handleRouteChange(const platform::Notification& notification);
    void handleSessionCategoryChange();

    // Titles and artwork. A generation names the title on air: it changes with every title
    // (and with every clearing of it), and artwork work carries the generation it was made for.
    void applyStreamTitle(const std::shared_ptr<platform::AVMetadataItem>& item);
    void setTrack(std::string artist, std::string track);
    void resetTrackInfo();
    void fetchArtwork();
    void deferArtworkLookup(double delay);
    void applyArtwork(std::shared_ptr<const ArtworkImage> image, uint64_t generation);
    void loadStationLogo(const std::string& url, uint64_t generation, bool fallBack);
    void loadFallbackLogo(uint64_t generation, std::optional<std::string> thenLogo);
    std::optional<std::string> usableLogoURL() const;

    platform::declarative::Published<bool> isPlaying_;
    platform::declarative::Published<std::string> currentTrack_;
    platform::declarative::Published<std::string> currentArtist_;
    platform::declarative::Published<std::shared_ptr<const ArtworkImage>> artworkImage_;

    std::shared_ptr<platform::AVPlayer> player_;
    std::shared_ptr<ConfigurationManager> configManager_;
    std::optional<double> lastFetchTime_;
    std::shared_ptr<platform::AVPlayerItem> playerItem_;
    std::shared_ptr<platform::AVPlayerItemMetadataOutput> metadataOutput_;

    const iTunesService iTunes_;
    platform::KeyValueObservation statusObservation_;
    platform::NotificationCenter::ObserverToken interruptionObserver_;
    platform::NotificationCenter::ObserverToken routeChangeObserver_;
    platform::KeyValueObservation categoryObservation_;
    std::vector<std::pair<platform::MPRemoteCommand*, platform::MPRemoteCommand::Target>> remoteTargets_;
    bool interruptedWhilePlaying_ = false;
    bool yieldedToSoloAudio_ = false;
    uint64_t titleGeneration_ = 0;
    bool artworkLookupDeferred_ = false;
};

}  // namespace app
