#pragma once
// Helpers of the player tests: a player with its own configuration manager in a station
// environment, metadata groups as the stream delivers them, and which picture is showing.

#include <memory>
#include <string>
#include <vector>

#include "StationEnvironment.h"
#include "app/player/AudioPlayer.h"

namespace apptest {

// The pictures of the local station, told apart by their size.
enum class Picture { None, CoverArt, Logo, Fallback, Other };
Picture pictureOf(const std::shared_ptr<const app::ArtworkImage>& image);
const char* nameOf(Picture picture);

// One group holding one stream-title item.
std::vector<platform::AVTimedMetadataGroup> titleGroups(const std::string& text);

// A station whose stream carries no titles, for tests that hand the player titles themselves: a
// stream started once the clock passes the player's start delay would otherwise send its own,
// which on a busy machine can arrive before the test's have been looked up, and replace them.
struct UntitledStation : StationEnvironment {
    UntitledStation() { station().setMetadataInterval(0); }
};

// A player whose manager keeps the bundle configuration `config` (the remote document is
// answered with a 404 page, which is ignored, before the player is made).
std::shared_ptr<app::AudioPlayer> makePlayer(StationEnvironment& env, const app::RadioConfiguration& config);

// The cover art the local station serves for a search term, at 600 x 600.
std::vector<uint8_t> coverArtFor(const std::string& term);

}  // namespace apptest
