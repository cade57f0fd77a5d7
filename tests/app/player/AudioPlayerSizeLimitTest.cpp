// Bodies larger than the player takes (pictures over 16 MiB, search answers over 1 MiB) are
// refused as soon as their length shows, not after they have arrived whole: here they would
// take minutes, dripping 64 KiB a second, so only an early refusal lets the next picture show.
#include <gtest/gtest.h>

#include "PlayerTestSupport.h"
#include "app/config/ConsoleLine.h"

namespace {

using apptest::Picture;
using apptest::StationEnvironment;
using devserver::RadioStation;

constexpr const char* kHugePath = "/bytes/20000000";  // over 16 MiB, with its length announced

TEST(AudioPlayerSizeLimits, OversizedBodiesGiveWayToTheNextPictureAtOnce) {
    const std::string noHits = R"({"resultCount": 0, "results": []})";
    struct Case {
        const char* name;
        std::string searchBody;  // for the term "A B"; {{BASE}} is the server
        const char* logoPath;
        Picture picture;
        const char* reported;  // the lookup failure line, if any
    };
    const std::string oversizedAnswer = R"({"results": [{"artworkUrl100": "{{BASE}}/radio/artwork/a/100x100bb.png"}], "padding": ")" +
                                        std::string(1100000, 'x') + R"("})";
    const Case cases[] = {
        {"cover art over the limit", R"({"results": [{"artworkUrl100": "{{BASE}}/bytes/20000000"}]})", "/radio/logo.png",
         Picture::Logo, nullptr},
        {"logo over the limit", noHits, kHugePath, Picture::Fallback, nullptr},
        {"search answer over the limit", oversizedAnswer, "/radio/logo.png", Picture::Logo,
         "Failed to fetch artwork from iTunes: resource exceeds maximum size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StationEnvironment env;
        env.server().setFault(kHugePath, devserver::Fault{.dripBytes = 64 * 1024, .dripInterval = 1.0});
        std::string body = c.searchBody;
        const std::string base = "{{BASE}}";
        if (auto at = body.find(base); at != std::string::npos) body.replace(at, base.size(), env.url(""));
        env.station().setSearchAnswer("A B", RadioStation::Answer{200, "application/json", body});
        auto config = env.localConfig();
        config.logoURL = env.url(c.logoPath);

        app::ConsoleLineCapture console;
        auto player = apptest::makePlayer(env, config);
        player->handleTimedMetadata(apptest::titleGroups("A - B"));
        EXPECT_TRUE(apptest::pumpUntil([&] { return apptest::pictureOf(player->artworkImage()) == c.picture; }, 10))
            << "showing " << apptest::nameOf(apptest::pictureOf(player->artworkImage()));
        const auto lines = console.linesStartingWith("Failed to fetch artwork from iTunes: ");
        EXPECT_EQ(lines, c.reported ? std::vector<std::string>{c.reported} : std::vector<std::string>{});
    }
}

}  // namespace
