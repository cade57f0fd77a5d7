/*
 * Drives playback. make() wires the session observers and remote commands, and after the start
 * delay setupPlayer() creates the item and player that play(), pause() and stop() act on. The
 * session and command callbacks hold the player weakly and lead to play() or pause(), which change
 * isPlaying_ and publish the Now Playing information again. Two flags, interruptedWhilePlaying_
 * and yieldedToSoloAudio_, remember why playback paused, so that the matching end event can resume
 * it. pause() clears both, so a handler must set its flag after calling it.
 */
#include "app/player/AudioPlayer.h"

#include "app/config/ConsoleLine.h"
#include "platform/audio/AVAudioSession.h"
#include "platform/audio/AVPlayer.h"
#include "platform/audio/AVPlayerItem.h"
#include "platform/audio/AVURLAsset.h"
#include "platform/audio/MPNowPlayingInfoCenter.h"
#include "platform/audio/MPRemoteCommandCenter.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/URL.h"

namespace app {

using platform::AVAudioSession;
using platform::MPRemoteCommandHandlerStatus;
using platform::Value;

namespace {

// Gives nullopt for a missing key, a value that is not an integer, or a negative signed one, so
// that a stored -1 is never taken for a huge unsigned number.
std::optional<uint64_t> unsignedValue(const platform::Value::Dictionary& info, const char* key) {
    auto found = info.find(key);
    if (found == info.end() || !found->second.isInteger()) return std::nullopt;
    if (found->second.type() == Value::Type::Int && found->second.integerValue() < 0) return std::nullopt;
    return found->second.unsignedIntegerValue();
}

}  // namespace

// The setup steps need shared_from_this(), which works only once a shared_ptr owns the object, so
// they run here and not in the constructor. The constructor is private, which is why plain new is
// used instead of make_shared.
std::shared_ptr<AudioPlayer> AudioPlayer::make(std::shared_ptr<ConfigurationManager> configManager) {
    std::shared_ptr<AudioPlayer> player(new AudioPlayer(std::move(configManager)));
    player->setupAudioSession();
    player->setupRemoteCommands();
    player->scheduleStart();
    return player;
}

AudioPlayer::AudioPlayer(std::shared_ptr<ConfigurationManager> configManager)
    : isPlaying_(this, false),
      currentTrack_(this, ""),
      currentArtist_(this, ""),
      artworkImage_(this, nullptr),
      configManager_(std::move(configManager)),
      iTunes_(iTunesService::forBundleHost()) {}

// The weak pointers no longer lock by now, so a callback still queued finds no player and does
// nothing.
AudioPlayer::~AudioPlayer() {
    statusObservation_.invalidate();
    categoryObservation_.invalidate();
    // A player that is gone answers no command.
    for (auto& [command, target] : remoteTargets_) command->removeTarget(target);
    if (player_) player_->pause();
    player_.reset();
    playerItem_.reset();
    platform::MPNowPlayingInfoCenter::defaultCenter()->setNowPlayingInfo(std::nullopt);
}

std::shared_ptr<AudioPlayer> AudioPlayer::self() {
    // The object must already be owned by a shared_ptr, so neither this nor weakSelf() may be used
    // in the constructor or destructor.
    return std::static_pointer_cast<AudioPlayer>(shared_from_this());
}

std::weak_ptr<AudioPlayer> AudioPlayer::weakSelf() { return self(); }

// When either session step fails, this returns before the observers are registered, while make()
// still goes on to the remote commands and the timed start.
void AudioPlayer::setupAudioSession() {
    const auto& session = AVAudioSession::sharedInstance();
    auto error = session->setCategory(platform::AVAudioSessionCategoryPlayback, platform::AVAudioSessionModeDefault, 0);
    if (!error) error = session->setActive(true, 0);
    if (error) {
        printConsoleLine("Audio session setup failed: " + error->localizedDescription());
        return;
    }
    // The session posts on whichever thread drives it; the work itself belongs on the main thread.
    auto center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<AudioPlayer> weak = weakSelf();
    interruptionObserver_ = center->addObserver(
        platform::AVAudioSessionInterruptionNotification, session.get(), nullptr,
        [weak](const platform::Notification& notification) {
            // The notification is captured by value, because the reference belongs to the poster
            // and may be gone when the main thread runs this.
            platform::runOnMainThread([weak, notification] {
                if (auto strong = weak.lock()) strong->handleInterruption(notification);
            });
        });
    routeChangeObserver_ = center->addObserver(
        platform::AVAudioSessionRouteChangeNotification, session.get(), nullptr,
        [weak](const platform::Notification& notification) {
            platform::runOnMainThread([weak, notification] {
                if (auto strong = weak.lock()) strong->handleRouteChange(notification);
            });
        });
    // The change itself is ignored: the handler reads the category from the session when it runs,
    // and so acts on the latest one.
    categoryObservation_ = session->observe("category", platform::KeyValueObservingOptions::New,
                                            [weak](const platform::KeyValueChange&) {
                                                platform::runOnMainThread([weak] {
                                                    if (auto strong = weak.lock()) strong->handleSessionCategoryChange();
                                                });
                                            });
    printConsoleLine("Audio session setup successful");
}

// Each handler answers NoActionableNowPlayingItem while player_ is null, which is the case before
// the timed start and after stop().
void AudioPlayer::setupRemoteCommands() {
    auto& center = platform::MPRemoteCommandCenter::shared();
    std::weak_ptr<AudioPlayer> weak = weakSelf();
    auto add = [this](platform::MPRemoteCommand& command, platform::MPRemoteCommand::Handler handler) {
        // The command is stored with its target because the destructor needs both to unregister
        // the handler.
        remoteTargets_.emplace_back(&command, command.addTarget(std::move(handler)));
    };
    add(center.playCommand(), [weak](const platform::MPRemoteCommandEvent&) {
        auto strong = weak.lock();
        if (!strong || !strong->player_) return MPRemoteCommandHandlerStatus::NoActionableNowPlayingItem;
        // A play command for a stream already playing changes nothing and still reports success;
        // pause below mirrors this.
        if (!strong->isPlaying()) strong->play();
        return MPRemoteCommandHandlerStatus::Success;
    });
    add(center.pauseCommand(), [weak](const platform::MPRemoteCommandEvent&) {
        auto strong = weak.lock();
        if (!strong || !strong->player_) return MPRemoteCommandHandlerStatus::NoActionableNowPlayingItem;
        if (strong->isPlaying()) strong->pause();
        return MPRemoteCommandHandlerStatus::Success;
    });
    add(center.togglePlayPauseCommand(), [weak](const platform::MPRemoteCommandEvent&) {
        auto strong = weak.lock();
        if (!strong || !strong->player_) return MPRemoteCommandHandlerStatus::NoActionableNowPlayingItem;
        strong->togglePlayPause();
        return MPRemoteCommandHandlerStatus::Success;
    });
}

void AudioPlayer::scheduleStart() {
    // Holds the player for the wait, so that the stream starts even if nobody else keeps it.
    platform::DispatchQueue::main()->after(startDelay, [player = self()] {
        // The address is read when the delay ends, so a configuration that changed during the wait
        // is the one used.
        const std::string url = player->configManager_->currentConfig().streamURL;
        player->setupPlayer(url);
    });
}

void AudioPlayer::setupPlayer(const std::string& url) {
    // Returns before anything is touched, so a bad address leaves the current stream playing.
    if (!platform::URL::fromString(url)) return;
    auto item = platform::AVPlayerItem::make(platform::AVURLAsset::make(url));

    // The old observation ends before playerItem_ changes, because itemStatusDidChange() reads the
    // error from playerItem_ and would pair an old status with the new item.
    statusObservation_.invalidate();
    playerItem_ = item;

    // Each item gets its own output, and the metadata callback compares it with metadataOutput_ to
    // tell late titles of a replaced item from current ones.
    metadataOutput_ = platform::AVPlayerItemMetadataOutput::make();
    metadataOutput_->setDelegate(weakSelf(), platform::DispatchQueue::main());
    item->addOutput(metadataOutput_);

    // player() hands out shared pointers, so the old player may outlive the assignment below;
    // pausing it keeps two streams from sounding together.
    if (player_) player_->pause();
    player_ = platform::AVPlayer::make(item);
    interruptedWhilePlaying_ = false;

    // Must come before the logo request, since it advances titleGeneration_ and the request has to
    // carry the new value. The last argument is false, so a logo that cannot be loaded leaves the
    // present artwork standing.
    setTrack("", "");
    if (auto logo = usableLogoURL()) loadStationLogo(*logo, titleGeneration_, false);

    player_->play();
    isPlaying_.set(true);
    updateNowPlayingInfo();

    std::weak_ptr<AudioPlayer> weak = weakSelf();
    statusObservation_ = item->observe("status", platform::KeyValueObservingOptions::New,
                                       [weak](const platform::KeyValueChange& change) {
                                           if (auto strong = weak.lock()) strong->itemStatusDidChange(change);
                                       });
}

// play() and pause() are what the user (or a remote command) asks for; either one settles any
// interruption, so that its end never undoes the user's choice.
void AudioPlayer::play() {
    // Without a player nothing changes, not even the two flags.
    if (!player_) return;
    interruptedWhilePlaying_ = false;
    yieldedToSoloAudio_ = false;
    // A failed stream cannot be resumed: start it afresh at the live position.
    if (playerItem_ && playerItem_->status() == platform::AVPlayerItemStatus::Failed) {
        // setupPlayer() starts playback, sets isPlaying_ and refreshes the Now Playing information
        // itself, so the remaining steps are skipped.
        setupPlayer(playerItem_->asset()->URL());
        return;
    }
    player_->play();
    isPlaying_.set(true);
    updateNowPlayingInfo();
}

// Also runs to the end without a player: isPlaying_ becomes false and the Now Playing information
// is published again.
void AudioPlayer::pause() {
    interruptedWhilePlaying_ = false;
    yieldedToSoloAudio_ = false;
    if (player_) player_->pause();
    isPlaying_.set(false);
    updateNowPlayingInfo();
}

void AudioPlayer::togglePlayPause() {
    // Decides by the published isPlaying_ and not by the player's own state, so a toggle while the
    // stream is still loading pauses it.
    if (isPlaying()) {
        pause();
    } else {
        // Without a player there is nothing to play; the play button builds one.
        play();
    }
}

// Afterwards play() does nothing until setupPlayer() has built a new player.
void AudioPlayer::stop() {
    if (player_) player_->pause();
    statusObservation_.invalidate();
    player_.reset();
    playerItem_.reset();
    isPlaying_.set(false);
    interruptedWhilePlaying_ = false;
    platform::MPNowPlayingInfoCenter::defaultCenter()->setNowPlayingInfo(std::nullopt);
}

void AudioPlayer::itemStatusDidChange(const platform::KeyValueChange& change) {
    if (change.key != "status") return;
    // A missing or non-integer value becomes nullopt, which equals neither status below and so
    // ends in the last branch.
    const auto status = change.newValue && change.newValue->isInteger()
                            ? std::optional<int64_t>(change.newValue->integerValue())
                            : std::nullopt;
    if (status == static_cast<int64_t>(platform::AVPlayerItemStatus::ReadyToPlay)) {
        printConsoleLine("Ready to play");
    } else if (status == static_cast<int64_t>(platform::AVPlayerItemStatus::Failed)) {
        const auto& error = playerItem_ ? playerItem_->error() : std::nullopt;
        printConsoleLine(std::string("Failed to load: ") + (error ? error->localizedDescription() : "no error"));
        // A stream that failed plays nothing, so it is not shown as playing.
        if (player_) player_->pause();
        // Cleared so that the end of an interruption does not restart the failed stream by itself;
        // an explicit play() rebuilds it.
        interruptedWhilePlaying_ = false;
        if (isPlaying()) {
            isPlaying_.set(false);
            updateNowPlayingInfo();
        }
    } else {
        printConsoleLine("Unknown status");
    }
}

void AudioPlayer::handleInterruption(const platform::Notification& notification) {
    const auto type = unsignedValue(notification.userInfo, platform::AVAudioSessionInterruptionTypeKey);
    if (!type) return;
    if (*type == static_cast<uint64_t>(platform::AVAudioSessionInterruptionType::Began)) {
        // A stream that is not playing leaves the flag as it is: a second start during one
        // interruption keeps the earlier true, and a stream the user had paused keeps false.
        if (!isPlaying()) return;
        pause();
        interruptedWhilePlaying_ = true;  // after pause(), which settles earlier ones
    } else if (*type == static_cast<uint64_t>(platform::AVAudioSessionInterruptionType::Ended)) {
        // The flag is taken and cleared before the decision, so one interruption can resume
        // playback at most once, even if the system advises against it this time.
        const bool wasPlaying = interruptedWhilePlaying_;
        interruptedWhilePlaying_ = false;
        const auto options = unsignedValue(notification.userInfo, platform::AVAudioSessionInterruptionOptionKey);
        // Missing options count as no permission to resume. For example, a playing stream is
        // paused at the start with the flag set to true; an end with the resume bit plays it
        // again, and an end without it leaves it paused.
        const bool shouldResume = options && (*options & platform::AVAudioSessionInterruptionOptionShouldResume);
        if (shouldResume && wasPlaying && !isPlaying()) play();
    }
}

void AudioPlayer::handleSessionCategoryChange() {
    const auto& session = AVAudioSession::sharedInstance();
    const std::string category = session->category();
    if (category == platform::AVAudioSessionCategorySoloAmbient) {
        // Nothing is yielded by a stream that is not playing, and a flag set by an earlier solo
        // change stays set.
        if (!isPlaying()) return;
        pause();
        yieldedToSoloAudio_ = true;  // after pause(), which settles earlier ones
        return;
    }
    // A muted ad video leaves the session ambient and mixable; the last video gives the player's
    // own category back. Either way no ad video is heard any more.
    if (category != platform::AVAudioSessionCategoryPlayback && category != platform::AVAudioSessionCategoryAmbient) return;
    // Whoever gave the category back may have deactivated the session on the way.
    const bool resume = yieldedToSoloAudio_;
    // Activation matters in both cases: for a stream about to resume, and for one that kept
    // playing beside a muted video.
    if ((resume || isPlaying()) && !session->isActive()) {
        if (auto error = session->setActive(true, 0)) {
            printConsoleLine("Audio session activation failed: " + error->localizedDescription());
            // yieldedToSoloAudio_ stays set here, so the next change to the playback or ambient
            // category tries again.
            return;
        }
    }
    // play() clears the flag. If the user paused or played in the meantime, it was already false
    // and nothing happens here.
    if (resume) play();
}

void AudioPlayer::handleRouteChange(const platform::Notification& notification) {
    const auto reason = unsignedValue(notification.userInfo, platform::AVAudioSessionRouteChangeReasonKey);
    // An absent reason compares unequal to the expected one, so it returns here as well.
    if (reason != static_cast<uint64_t>(platform::AVAudioSessionRouteChangeReason::OldDeviceUnavailable)) return;
    if (isPlaying()) pause();
}

// Builds the whole dictionary afresh and replaces the former one, so that artwork which no longer
// applies cannot linger. An empty artist or title is filled in with the localized default or the
// station name.
void AudioPlayer::updateNowPlayingInfo() {
    platform::NowPlayingInfo info;
    const std::string& artist = currentArtist();
    const std::string& track = currentTrack();
    info[platform::MPMediaItemPropertyArtist] =
        Value(artist.empty() ? platform::Bundle::main()->localizedString(kArtistDefaultKey) : artist);
    info[platform::MPMediaItemPropertyTitle] = Value(track.empty() ? configManager_->currentConfig().stationName : track);
    info[platform::MPNowPlayingInfoPropertyIsLiveStream] = Value(true);
    if (const auto& artwork = artworkImage()) {
        // The handler keeps its own shared_ptr to the artwork, so the bytes stay valid after
        // artworkImage_ moves on. It ignores the requested size and returns the full encoded
        // picture.
        info[platform::MPMediaItemPropertyArtwork] = std::make_shared<platform::MPMediaItemArtwork>(
            artwork->image->size(), [artwork](platform::CGSize) { return artwork->bytes; });
    }
    platform::MPNowPlayingInfoCenter::defaultCenter()->setNowPlayingInfo(std::move(info));
}

}  // namespace app
