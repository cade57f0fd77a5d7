// AudioPlayer: the stream's titles, and the cover art, station logo and fallback image.
#include <fstream>
#include <iterator>

#include "app/config/ConsoleLine.h"
#include "app/player/AudioPlayer.h"
#include "app/player/StreamTitle.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/URL.h"
#include "platform/net/URLSession.h"

namespace app {

namespace {

using ImageCompletion = std::function<void(std::shared_ptr<const ArtworkImage>)>;

// Fetches `url` and decodes it as an image; the completion runs once, on a background queue,
// with nullptr for a transport error (an oversized body is one) or a body that is not an image.
// The status is not looked at.
void fetchImage(const std::string& url, ImageCompletion completion) {
    auto parsed = platform::URL::fromString(url);
    if (!parsed) {
        // Completes through a queue and not inside this call, so that callers see the same order
        // of events as with a real request.
        platform::DispatchQueue::global()->async([completion = std::move(completion)] { completion(nullptr); });
        return;
    }
    auto task = platform::URLSession::shared()->dataTask(
        *parsed, [completion = std::move(completion)](std::optional<std::vector<uint8_t>> data,
                                                      std::shared_ptr<const platform::HTTPURLResponse>,
                                                      std::optional<platform::Error> error) {
            if (error || !data) return completion(nullptr);
            completion(ArtworkImage::decode(std::move(*data)));
        });
    // The limit has to be in place before resume() starts the transfer.
    task->setMaximumBodyLength(kMaxImageBytes);
    task->resume();
}

}  // namespace

void AudioPlayer::metadataOutputDidOutputTimedMetadataGroups(
    const std::shared_ptr<platform::AVPlayerItemMetadataOutput>& output,
    const std::vector<platform::AVTimedMetadataGroup>& groups) {
    // Titles still on their way from a replaced item belong to a stream no longer playing.
    if (output != metadataOutput_) return;
    handleTimedMetadata(groups);
}

void AudioPlayer::handleTimedMetadata(const std::vector<platform::AVTimedMetadataGroup>& groups) {
    if (!groups.empty() && !groups.front().items.empty()) {
        applyStreamTitle(groups.front().items.front());
        return;
    }
    std::weak_ptr<AudioPlayer> weak = weakSelf();
    // The reset is queued, so the title is cleared after this delivery has returned.
    platform::DispatchQueue::main()->async([weak] {
        if (auto strong = weak.lock()) strong->resetTrackInfo();
    });
}

void AudioPlayer::applyStreamTitle(const std::shared_ptr<platform::AVMetadataItem>& item) {
    if (!item) return;
    std::weak_ptr<AudioPlayer> weak = weakSelf();
    item->loadValue([weak](platform::Result<platform::Value> value) {
        auto strong = weak.lock();
        // A value that fails to load or is not text leaves the current title standing; clearing it
        // is the task of resetTrackInfo().
        if (!strong || !value.ok()) return;
        const std::string* text = value->asString();
        if (!text) return;
        StreamTitle title = splitStreamTitle(*text);
        // The order matters: the two calls after this read the artist and track set here, and
        // fetchArtwork() also takes the new generation. The new title is published at once, before
        // its artwork is known.
        strong->setTrack(std::move(title.artist), std::move(title.track));
        strong->updateNowPlayingInfo();
        strong->fetchArtwork();
    });
}

void AudioPlayer::setTrack(std::string artist, std::string track) {
    // Advancing the counter makes pending artwork stale. With the counter at 4, a picture
    // requested for that title carries 4 and is dropped once this makes it 5. A repeated title
    // counts as a new one.
    ++titleGeneration_;
    currentArtist_.set(std::move(artist));
    currentTrack_.set(std::move(track));
}

void AudioPlayer::resetTrackInfo() {
    setTrack("", "");
    // Without the fallback flag, a logo that cannot be loaded leaves the artwork as it was.
    if (auto logo = usableLogoURL()) loadStationLogo(*logo, titleGeneration_, false);
    updateNowPlayingInfo();
}

void AudioPlayer::fetchArtwork() {
    const uint64_t generation = titleGeneration_;
    const auto logo = usableLogoURL();
    // A lookup needs both names. The logo and fallback paths leave lastFetchTime_ alone, so they
    // use up none of the lookup interval.
    if (currentTrack().empty() || currentArtist().empty()) {
        if (logo) {
            loadStationLogo(*logo, generation, true);
        } else {
            loadFallbackLogo(generation, std::nullopt);
        }
        return;
    }

    const double now = platform::Clock::current().monotonic();
    // With the last lookup at 10.0 and now at 11.5, 1.5 s have passed, so the lookup is put off by
    // 10.0 + 2.0 - 11.5 = 0.5 s.
    if (lastFetchTime_ && now - *lastFetchTime_ < minimumFetchInterval) {
        deferArtworkLookup(*lastFetchTime_ + minimumFetchInterval - now);
        return;
    }
    // The interval runs from the start of a lookup, whether or not it later succeeds.
    lastFetchTime_ = now;

    std::weak_ptr<AudioPlayer> weak = weakSelf();
    // Results also arrive through the main queue and are queued later than this, so the clearing
    // cannot wipe out the new cover.
    platform::DispatchQueue::main()->async([weak, generation] {
        auto strong = weak.lock();
        if (!strong || strong->titleGeneration_ != generation) return;
        strong->artworkImage_.set(nullptr);
    });

    // The callbacks carry copies of the generation and logo address, because they may run off the
    // main thread, where members must not be read.
    iTunes_.fetchArtworkURL(currentArtist(), currentTrack(), [weak, generation, logo](auto result) {
        auto strong = weak.lock();
        if (!strong) return;
        if (!result.ok()) {
            printConsoleLine("Failed to fetch artwork from iTunes: " + result.error().localizedDescription());
            // The fallback shows at once; the logo, fetched only after it, replaces it when it
            // arrives, so the two never race.
            strong->loadFallbackLogo(generation, logo);
            return;
        }
        // Shared by two outcomes: the lookup found no cover, or the cover it found could not be
        // fetched or decoded.
        auto logoOrFallback = [weak, generation, logo] {
            auto player = weak.lock();
            if (!player) return;
            if (logo) {
                player->loadStationLogo(*logo, generation, true);
            } else {
                player->loadFallbackLogo(generation, std::nullopt);
            }
        };
        // A lookup can succeed and still hold no address.
        if (!*result) return logoOrFallback();
        fetchImage(**result, [weak, generation, logoOrFallback](std::shared_ptr<const ArtworkImage> image) {
            auto player = weak.lock();
            if (!player) return;
            if (image) return player->applyArtwork(std::move(image), generation);
            logoOrFallback();
        });
    });
}

void AudioPlayer::deferArtworkLookup(double delay) {
    // One timer serves every title that arrives during the wait. With a lookup at 10.0 and titles
    // at 10.5 and 11.2, the first sets a 1.5 s timer, the second returns here, and at about 12.0
    // fetchArtwork() reads the second title.
    if (artworkLookupDeferred_) return;
    artworkLookupDeferred_ = true;
    std::weak_ptr<AudioPlayer> weak = weakSelf();
    platform::DispatchQueue::main()->after(delay, [weak] {
        auto strong = weak.lock();
        if (!strong) return;
        // Cleared before the call, since fetchArtwork() may need to defer again if another lookup
        // began in the meantime.
        strong->artworkLookupDeferred_ = false;
        strong->fetchArtwork();
    });
}

// Any thread: hands the image to the main queue, where it applies if its title is still on air.
void AudioPlayer::applyArtwork(std::shared_ptr<const ArtworkImage> image, uint64_t generation) {
    std::weak_ptr<AudioPlayer> weak = weakSelf();
    platform::DispatchQueue::main()->async([weak, image = std::move(image), generation] {
        auto strong = weak.lock();
        // The check runs on the main thread, where titles change, so no new title can slip in
        // between it and the assignment.
        if (!strong || strong->titleGeneration_ != generation) return;
        strong->artworkImage_.set(image);
        strong->updateNowPlayingInfo();
    });
}

// Any thread. With `fallBack`, a logo that cannot be had gives way to the fallback image.
void AudioPlayer::loadStationLogo(const std::string& url, uint64_t generation, bool fallBack) {
    std::weak_ptr<AudioPlayer> weak = weakSelf();
    fetchImage(url, [weak, generation, fallBack](std::shared_ptr<const ArtworkImage> image) {
        auto strong = weak.lock();
        if (!strong) return;
        // Both branches end in a generation check on the main queue, so a late logo for an earlier
        // title changes nothing.
        if (image) {
            strong->applyArtwork(std::move(image), generation);
        } else if (fallBack) {
            strong->loadFallbackLogo(generation, std::nullopt);
        }
    });
}

// Reads titleGeneration_ directly and therefore belongs on the main thread, unlike the overload it
// calls.
void AudioPlayer::loadFallbackLogo() { loadFallbackLogo(titleGeneration_, std::nullopt); }

// Any thread: reads the bundle's image on the main queue, then starts `thenLogo` when given.
void AudioPlayer::loadFallbackLogo(uint64_t generation, std::optional<std::string> thenLogo) {
    std::weak_ptr<AudioPlayer> weak = weakSelf();
    platform::DispatchQueue::main()->async([weak, generation, thenLogo = std::move(thenLogo)] {
        auto strong = weak.lock();
        if (!strong || strong->titleGeneration_ != generation) return;
        if (auto path = platform::Bundle::main()->pathForResource(kFallbackLogoName, "png")) {
            std::ifstream file(*path, std::ios::binary);
            // A file that cannot be opened yields an empty vector here. When decoding gives
            // nullptr, the current artwork stays.
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (auto image = ArtworkImage::decode(std::move(bytes))) {
                strong->artworkImage_.set(std::move(image));
                strong->updateNowPlayingInfo();
            }
        }
        // Runs whether or not the bundle had a usable image. It passes false because the fallback
        // has just been tried, which also keeps the two loaders from calling each other in a loop.
        if (thenLogo) strong->loadStationLogo(*thenLogo, generation, false);
    });
}

// An absent address and one that does not parse both give nullopt, so callers have one case to
// handle. The result is a copy that can travel into background callbacks.
std::optional<std::string> AudioPlayer::usableLogoURL() const {
    const auto& logo = configManager_->currentConfig().logoURL;
    if (!logo || !platform::URL::fromString(*logo)) return std::nullopt;
    return logo;
}

}  // namespace app
