/*
 * Gives player tests a player cut off from any remote configuration, stream titles to hand it, and
 * a way to name the picture it shows. The cover art made here is 600 pixels wide, the same width
 * that identifies cover art when an image is classified, so the two sizes must change together.
 */
#include "PlayerTestSupport.h"

#include <gtest/gtest.h>

#include "app/config/ConfigurationManager.h"
#include "platform/audio/AVMetadataItem.h"

namespace apptest {

Picture pictureOf(const std::shared_ptr<const app::ArtworkImage>& image) {
    if (!image) return Picture::None;
    // Only the width in pixels counts: any image 600 wide passes as cover art, whatever it
    // depicts.
    const long width = image->image->pixelWidth();
    if (width == 600) return Picture::CoverArt;
    if (width == devserver::RadioStation::kLogoSize) return Picture::Logo;
    if (width == 256) return Picture::Fallback;
    return Picture::Other;
}

const char* nameOf(Picture picture) {
    switch (picture) {
        case Picture::None: return "none";
        case Picture::CoverArt: return "cover art";
        case Picture::Logo: return "logo";
        case Picture::Fallback: return "fallback";
        case Picture::Other: return "other";
    }
    return "?";
}

std::vector<platform::AVTimedMetadataGroup> titleGroups(const std::string& text) {
    auto item = platform::AVMetadataItem::make(platform::AVMetadataIdentifierIcyMetadataStreamTitle,
                                               platform::AVMetadataKeySpaceIcy,
                                               platform::AVMetadataIcyMetadataKeyStreamTitle,
                                               platform::AVMetadataCommonKeyTitle, platform::Value(text));
    return {platform::AVTimedMetadataGroup{{item}}};
}

std::shared_ptr<app::AudioPlayer> makePlayer(StationEnvironment& env, const app::RadioConfiguration& config) {
    // The 404 answer and the bundle file must be in place before the manager is made, since its
    // fetch may start at once.
    env.station().setConfigurationAnswer(devserver::RadioStation::Answer{404, "text/plain", "not here"});
    env.writeBundleConfig(config);
    auto manager = app::ConfigurationManager::make();
    // Settle the fetch first, so that nothing of it reaches a later test.
    if (!pumpUntil([&] { return manager->hasFinishedRemoteFetch(); })) ADD_FAILURE() << "the configuration fetch hung";
    return app::AudioPlayer::make(manager);
}

std::vector<uint8_t> coverArtFor(const std::string& term) {
    return devserver::RadioStation::artworkPNG(devserver::RadioStation::artworkIdentifier(term), 600, 600);
}

}  // namespace apptest
