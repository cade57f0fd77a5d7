// Stream titles become artist and song, Now Playing follows, and the cover art is looked up,
// with the logo and the bundle's image as fallbacks.
#include <gtest/gtest.h>

#include <algorithm>

#include "PlayerTestSupport.h"
#include "app/config/ConsoleLine.h"
#include "platform/audio/MPNowPlayingInfoCenter.h"

namespace {

using apptest::Picture;
using apptest::StationEnvironment;
using devserver::RadioStation;

// Returns an optional, so a key that has no value makes a comparison with a string fail the
// expectation instead of crashing the test. The centre is reached through a static accessor, not
// through the player under test.
std::optional<std::string> nowPlaying(const char* key) {
    return platform::MPNowPlayingInfoCenter::defaultCenter()->stringForKey(key);
}

// The cases share one environment but each gets a new player. The test clock is not advanced
// between them, so a reused player would have its second lookup held back by the two-second
// interval.
TEST(AudioPlayerTitles, SplitPublishAndLookUpOncePerSong) {
    apptest::UntitledStation env;
    struct Case {
        const char* text;
        const char* artist;
        const char* track;
        const char* query;  // the one search sent, or nullptr for none
        Picture picture;
    };
    // Splitting needs a hyphen with a space on both sides: "Artist-Song" stays whole and its
    // artist is empty. Split parts are trimmed, so "\tA  -  B " gives "A" and "B", while an
    // unsplit title keeps its spaces. A third part is dropped from both the song and the search. A
    // search needs both an artist and a song, so " - Only Song" sends none. Non-ASCII letters are
    // escaped byte by byte in UTF-8, as in é becoming %C3%A9.
    const Case cases[] = {
        {"Marlow Vance - Harbour Lights", "Marlow Vance", "Harbour Lights",
         "term=Marlow%20Vance%20Harbour%20Lights&media=music&limit=1", Picture::CoverArt},
        {"A - B", "A", "B", "term=A%20B&media=music&limit=1", Picture::CoverArt},
        {"\tA  -  B ", "A", "B", "term=A%20B&media=music&limit=1", Picture::CoverArt},
        {"A - B - Live at Home", "A", "B", "term=A%20B&media=music&limit=1", Picture::CoverArt},
        {"Beyoncé - Café", "Beyoncé", "Café", "term=Beyonc%C3%A9%20Caf%C3%A9&media=music&limit=1", Picture::CoverArt},
        {" Station Jingle ", "", " Station Jingle ", nullptr, Picture::Logo},
        {"Artist-Song", "", "Artist-Song", nullptr, Picture::Logo},
        {" - Only Song", "", "Only Song", nullptr, Picture::Logo},
        {"", "", "", nullptr, Picture::Logo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The server outlives each case, so its log is emptied first; otherwise the counts below
        // would include the requests of earlier titles.
        env.server().clearLog();
        auto player = apptest::makePlayer(env, env.localConfig());
        player->handleTimedMetadata(apptest::titleGroups(c.text));
        // The picture is the last thing to settle, so waiting for it also covers the title and the
        // search. A failed ASSERT leaves the whole test, so the remaining cases do not run.
        ASSERT_TRUE(apptest::pumpUntil([&] { return apptest::pictureOf(player->artworkImage()) == c.picture; }))
            << "showing " << apptest::nameOf(apptest::pictureOf(player->artworkImage()));
        EXPECT_EQ(player->currentArtist(), c.artist);
        EXPECT_EQ(player->currentTrack(), c.track);

        const auto searches = env.server().requests(app::kArtworkSearchPath);
        if (c.query) {
            // An ASSERT, because the next lines index the first entry and must not run on an empty
            // list.
            ASSERT_EQ(searches.size(), 1u);
            EXPECT_EQ(searches[0].method, "GET");
            EXPECT_EQ(searches[0].query, c.query);
            // Built from the expected, already trimmed parts, so "A - B - Live at Home" gives "A
            // B". The test server's picture depends on this term, so matching bytes prove that the
            // artwork belongs to this very song.
            const std::string term = std::string(c.artist) + " " + c.track;
            EXPECT_EQ(player->artworkImage()->bytes, apptest::coverArtFor(term));
            // The picture must be fetched in its 600x600 size, and just once per title.
            EXPECT_EQ(env.server().requestCount("/radio/artwork/" + RadioStation::artworkIdentifier(term) +
                                                "/600x600bb.png"),
                      1u);
            EXPECT_EQ(nowPlaying(platform::MPMediaItemPropertyArtist), c.artist);
            EXPECT_EQ(nowPlaying(platform::MPMediaItemPropertyTitle), c.track);
        } else {
            EXPECT_TRUE(searches.empty());
        }
    }
}

// First checks what is published for a full title, then clears the title in two ways and expects
// the station name in place of the song and "Live radio" in place of the artist.
TEST(AudioPlayerTitles, NowPlayingFallsBackToStationNameAndDefaultArtist) {
    apptest::UntitledStation env;
    auto player = apptest::makePlayer(env, env.localConfig("Harbour FM"));
    player->handleTimedMetadata(apptest::titleGroups("A - B"));
    ASSERT_TRUE(apptest::pumpUntil([&] { return apptest::pictureOf(player->artworkImage()) == Picture::CoverArt; }));
    auto artwork = platform::MPNowPlayingInfoCenter::defaultCenter()->artwork();
    ASSERT_TRUE(artwork);
    EXPECT_EQ(artwork->bounds().width, 600);
    // Asking for 64 by 64 still yields the full cover bytes: the requested size does not cause any
    // scaling.
    EXPECT_EQ(artwork->imageWithSize({64, 64}), apptest::coverArtFor("A B"));
    EXPECT_EQ(platform::MPNowPlayingInfoCenter::defaultCenter()->valueForKey("nowPlayingInfo")
                  .find(platform::MPNowPlayingInfoPropertyIsLiveStream)
                  ->boolValue(),
              true);

    // No group, and a first group without items, both clear the title.
    for (auto groups : {std::vector<platform::AVTimedMetadataGroup>{},
                        std::vector<platform::AVTimedMetadataGroup>{platform::AVTimedMetadataGroup{}}}) {
        // The title is set again in each round. Without this, the second round would start with an
        // empty song and its wait would succeed before the groups were handled.
        player->handleTimedMetadata(apptest::titleGroups("A - B"));
        // Lets the title take effect before it is cleared, so that the clearing is a real change.
        // The clock stands still, so this repeated title still falls within the interval of the
        // first lookup.
        apptest::drainMainQueue();
        player->handleTimedMetadata(groups);
        ASSERT_TRUE(apptest::pumpUntil([&] { return player->currentTrack().empty(); }));
        EXPECT_EQ(player->currentArtist(), "");
        EXPECT_EQ(nowPlaying(platform::MPMediaItemPropertyTitle), "Harbour FM");
        EXPECT_EQ(nowPlaying(platform::MPMediaItemPropertyArtist), "Live radio");
        ASSERT_TRUE(apptest::pumpUntil([&] { return apptest::pictureOf(player->artworkImage()) == Picture::Logo; }));
    }
}

// Walks through the ways a lookup can fail and checks both where the picture ends up and whether a
// failure line is printed. The order of preference is cover art, then the configured logo, then
// the bundle's image.
TEST(AudioPlayerTitles, FailedLookupsFallBackToTheLogoThenTheBundleImage) {
    const std::string noHits = R"({"resultCount": 0, "results": []})";
    struct Case {
        const char* name;
        bool searchOnline;
        // Left empty when the search host is offline, since no answer could be delivered then.
        std::optional<RadioStation::Answer> search;  // for the term "A B"
        const char* logoPath;                        // nullptr: no logoURL
        Picture picture;
        bool reported;  // the lookup failure line
    };
    // Not every miss is reported. An answer with no results, or artwork that cannot be loaded or
    // decoded, falls back silently. An error page, a hit that lacks the artwork field and an
    // unreachable host each print one line.
    const Case cases[] = {
        {"no hit", true, RadioStation::Answer{200, "application/json", noHits}, "/radio/logo.png", Picture::Logo, false},
        {"no hit and no logo", true, RadioStation::Answer{200, "application/json", noHits}, nullptr, Picture::Fallback,
         false},
        {"no hit and a broken logo", true, RadioStation::Answer{200, "application/json", noHits}, "/radio/none.png",
         Picture::Fallback, false},
        {"artwork that is not an image", true,
         RadioStation::Answer{200, "application/json",
                              R"({"resultCount": 1, "results": [{"artworkUrl100": "{{BASE}}/lumo-app-ios/config.json"}]})"},
         "/radio/logo.png", Picture::Logo, false},
        {"artwork that cannot be read", true,
         RadioStation::Answer{200, "application/json", R"({"results": [{"artworkUrl100": "{{CLOSED}}/100x100.png"}]})"},
         "/radio/logo.png", Picture::Logo, false},
        {"artwork address that is not a URL", true,
         RadioStation::Answer{200, "application/json", R"({"results": [{"artworkUrl100": "http://a b/100x100.png"}]})"},
         "/radio/logo.png", Picture::Logo, false},
        {"an HTML error page", true, RadioStation::Answer{500, "text/html", "<html>busy</html>"}, "/radio/logo.png",
         Picture::Logo, true},
        {"a hit without artwork", true, RadioStation::Answer{200, "application/json", R"({"results": [{"x": 1}]})"},
         nullptr, Picture::Fallback, true},
        {"search host offline", false, std::nullopt, "/radio/logo.png", Picture::Logo, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The host's state is handed over when the environment is constructed, so each case builds
        // its own environment instead of switching a shared one.
        apptest::EnvironmentOptions options;
        options.searchHostOnline = c.searchOnline;
        StationEnvironment env(options);
        if (c.search) {
            // The table is const and the server's address is known only once the environment
            // exists, so the placeholders are filled in on a copy. Only the first occurrence of
            // each is replaced, which is enough because no body holds more than one.
            auto answer = *c.search;
            for (auto [placeholder, value] : {std::pair<std::string, std::string>{"{{BASE}}", env.url("")},
                                              {"{{CLOSED}}", "https://" + apptest::closedHost()}})
                if (auto at = answer.body.find(placeholder); at != std::string::npos)
                    answer.body.replace(at, placeholder.size(), value);
            env.station().setSearchAnswer("A B", answer);
        }
        auto config = env.localConfig();
        // Without a logo address the player has only the bundle's image left, which is why the
        // cases with a null path expect Fallback.
        config.logoURL = c.logoPath ? std::optional<std::string>(env.url(c.logoPath)) : std::nullopt;

        // The capture starts before the player exists, so a failure line cannot be printed ahead
        // of it.
        app::ConsoleLineCapture console;
        auto player = apptest::makePlayer(env, config);
        // Records every picture in order, because the final image alone would not show what
        // appeared on the way. It is declared before the subscription and therefore outlives it,
        // which matters because the sink holds a reference to it.
        std::vector<Picture> shown;
        auto subscription = player->artworkImagePublisher().publisher().sink(
            [&](const std::shared_ptr<const app::ArtworkImage>& image) { shown.push_back(apptest::pictureOf(image)); });
        player->handleTimedMetadata(apptest::titleGroups("A - B"));
        // The list may still be empty here, so that is tested before back() is called. Looking at
        // the latest entry lets an intermediate picture pass: with the search host offline,
        // Fallback arrives first and the wait goes on until Logo.
        ASSERT_TRUE(apptest::pumpUntil([&] { return !shown.empty() && shown.back() == c.picture; }))
            << "showing " << apptest::nameOf(apptest::pictureOf(player->artworkImage()));
        const auto lines = console.linesStartingWith("Failed to fetch artwork from iTunes: ");
        EXPECT_EQ(lines.size(), c.reported ? 1u : 0u);
        // The reported case that ends on Fallback is left out, as no logo follows there and the
        // wait above has already seen the bundle's image.
        if (c.reported && c.picture == Picture::Logo) {
            // The bundle's image shows first, and the logo replaces it.
            EXPECT_NE(std::find(shown.begin(), shown.end(), Picture::Fallback), shown.end());
        }
    }
}

// The three texts cover a title without a separator, one with an empty artist and an empty one.
// None of them starts a lookup, so the logo is the first choice and its failure leads directly to
// the bundle's image.
TEST(AudioPlayerTitles, WithoutAnArtistOrSongABrokenLogoGivesWayToTheBundleImage) {
    for (const char* text : {"Station Jingle", " - Only Song", ""}) {
        SCOPED_TRACE(text);
        apptest::UntitledStation env;
        auto config = env.localConfig();
        config.logoURL = env.url("/radio/none.png");
        auto player = apptest::makePlayer(env, config);
        player->handleTimedMetadata(apptest::titleGroups(text));
        ASSERT_TRUE(apptest::pumpUntil([&] { return apptest::pictureOf(player->artworkImage()) == Picture::Fallback; }))
            << "showing " << apptest::nameOf(apptest::pictureOf(player->artworkImage()));
        // One request means that the broken logo was really tried, and that its failure is not
        // followed by a retry.
        EXPECT_EQ(env.server().requestCount("/radio/none.png"), 1u);
        EXPECT_TRUE(env.server().requests(app::kArtworkSearchPath).empty());
    }
}

// Two clocks are at work: the server's delay passes in real time, while the interval between
// lookups follows the test clock and moves only through advance().
TEST(AudioPlayerTitles, AnEarlierSongsArtworkNeverReplacesTheCurrentOnes) {
    apptest::UntitledStation env;
    auto player = apptest::makePlayer(env, env.localConfig());
    // The first song's search answers late.
    devserver::Fault slow;
    slow.delay = 1.0;
    // Limits the delay to one request. The second song's search is answered promptly and so
    // overtakes the first.
    slow.times = 1;
    env.server().setFault(app::kArtworkSearchPath, slow);

    player->handleTimedMetadata(apptest::titleGroups("First - Song"));
    apptest::drainMainQueue();
    env.clock().advance(1.5);
    player->handleTimedMetadata(apptest::titleGroups("Second - Song"));
    apptest::drainMainQueue();
    // The title changes at once even though its lookup has to wait; only the search is subject to
    // the interval.
    EXPECT_EQ(player->currentArtist(), "Second");
    // Held back by the two-second rule, not dropped: it goes out when the interval ends.
    ASSERT_TRUE(apptest::pumpUntil([&] { return env.server().requestCount(app::kArtworkSearchPath) >= 1; }));
    // Brings the test clock to 1.5 + 0.49 = 1.99 seconds after the first lookup, just short of the
    // limit. The next step of 0.01 reaches 2.0 and releases the search.
    env.clock().advance(0.49);
    apptest::drainMainQueue();
    EXPECT_EQ(env.server().requests(app::kArtworkSearchPath).size(), 1u);
    env.clock().advance(0.01);
    ASSERT_TRUE(apptest::pumpUntil([&] { return env.server().requestCount(app::kArtworkSearchPath) == 2; }));
    const auto searches = env.server().requests(app::kArtworkSearchPath);
    EXPECT_EQ(searches[0].query, "term=First%20Song&media=music&limit=1");
    EXPECT_EQ(searches[1].query, "term=Second%20Song&media=music&limit=1");

    // The image can be null at this point, because starting a lookup clears the previous artwork,
    // so the pointer is tested before its bytes are read.
    ASSERT_TRUE(apptest::pumpUntil([&] {
        return player->artworkImage() && player->artworkImage()->bytes == apptest::coverArtFor("Second Song");
    }));
    // The first song's answer arrives last; its artwork is fetched but never shown.
    const std::string firstArtwork = "/radio/artwork/" + RadioStation::artworkIdentifier("First Song") + "/600x600bb.png";
    // This request can only follow from the late answer, so it shows that the player has processed
    // that answer. Without this wait the check below could pass merely because nothing had arrived
    // yet.
    ASSERT_TRUE(apptest::pumpUntil([&] { return env.server().requestCount(firstArtwork) == 1; }));
    // The wait is meant to run out. Pumping for the full second gives the outdated picture time to
    // be delivered, which a single immediate check would not.
    EXPECT_FALSE(apptest::pumpUntil(
        [&] { return player->artworkImage()->bytes == apptest::coverArtFor("First Song"); }, 1.0));
    EXPECT_EQ(player->artworkImage()->bytes, apptest::coverArtFor("Second Song"));
}

// An unchanged title is not filtered out: once the interval has passed, the same song causes a
// second search.
TEST(AudioPlayerTitles, RepeatedTitleAfterTheIntervalIsLookedUpAgain) {
    apptest::UntitledStation env;
    auto player = apptest::makePlayer(env, env.localConfig());
    player->handleTimedMetadata(apptest::titleGroups("A - B"));
    ASSERT_TRUE(apptest::pumpUntil([&] { return apptest::pictureOf(player->artworkImage()) == Picture::CoverArt; }));
    env.clock().advance(2.0);
    player->handleTimedMetadata(apptest::titleGroups("A - B"));
    ASSERT_TRUE(apptest::pumpUntil([&] { return env.server().requestCount(app::kArtworkSearchPath) == 2; }));
    ASSERT_TRUE(apptest::pumpUntil([&] { return apptest::pictureOf(player->artworkImage()) == Picture::CoverArt; }));
}

// Between two songs the artwork must become empty, so that the old cover is never shown beside the
// new title.
TEST(AudioPlayerTitles, ALookupClearsThePreviousSongsArtworkBeforeItsOwnArrives) {
    apptest::UntitledStation env;
    auto player = apptest::makePlayer(env, env.localConfig());
    player->handleTimedMetadata(apptest::titleGroups("A - B"));
    ASSERT_TRUE(apptest::pumpUntil([&] {
        return player->artworkImage() && player->artworkImage()->bytes == apptest::coverArtFor("A B");
    }));
    // Exactly the length of the interval, so the next lookup starts straight away instead of being
    // held back.
    env.clock().advance(2.0);
    std::vector<Picture> shown;
    // Subscribing happens only after the first cover is in place. The sink receives later changes
    // and not the current image, so the list starts with what the second title causes.
    auto subscription = player->artworkImagePublisher().publisher().sink(
        [&](const std::shared_ptr<const app::ArtworkImage>& image) { shown.push_back(apptest::pictureOf(image)); });
    player->handleTimedMetadata(apptest::titleGroups("C - D"));
    ASSERT_TRUE(apptest::pumpUntil([&] {
        return player->artworkImage() && player->artworkImage()->bytes == apptest::coverArtFor("C D");
    }));
    // Compares the whole sequence: one clearing, then one cover. An extra Logo or Fallback in
    // between would fail here.
    EXPECT_EQ(shown, (std::vector<Picture>{Picture::None, Picture::CoverArt}));
}

// Watches the recorded start time of the last lookup instead of the server's requests, which pins
// down the moment when the waiting lookup begins.
TEST(AudioPlayerTitles, TheNextLookupBeginsTwoSecondsAfterTheLastOne) {
    apptest::UntitledStation env;
    auto player = apptest::makePlayer(env, env.localConfig());
    player->handleTimedMetadata(apptest::titleGroups("A - B"));
    apptest::drainMainQueue();
    // There is no fetch time until a lookup has begun, so its presence is asserted before the
    // value is read.
    ASSERT_TRUE(player->lastFetchTime());
    const double first = *player->lastFetchTime();

    env.clock().advance(1.5);
    player->handleTimedMetadata(apptest::titleGroups("C - D"));
    apptest::drainMainQueue();
    EXPECT_EQ(player->currentTrack(), "D");
    EXPECT_EQ(*player->lastFetchTime(), first);
    env.clock().advance(0.49);
    apptest::drainMainQueue();
    EXPECT_EQ(*player->lastFetchTime(), first);
    env.clock().advance(0.01);
    apptest::drainMainQueue();
    // The clock was advanced in steps of 1.5, 0.49 and 0.01, whose floating-point sum need not be
    // exactly 2.0, hence the small tolerance.
    EXPECT_NEAR(*player->lastFetchTime() - first, 2.0, 1e-9);
}

TEST(AudioPlayerTitles, MissingBundleImageLeavesTheArtworkAsItWas) {
    apptest::UntitledStation env;
    auto player = apptest::makePlayer(env, env.localConfig());
    // An empty list of groups clears the title and brings up the logo without any search, which
    // makes it a short way to a known picture.
    player->handleTimedMetadata({});
    ASSERT_TRUE(apptest::pumpUntil([&] { return apptest::pictureOf(player->artworkImage()) == Picture::Logo; }));
    player->loadFallbackLogo();
    apptest::drainMainQueue();
    EXPECT_EQ(apptest::pictureOf(player->artworkImage()), Picture::Fallback);

    // Returns to the logo first. If the bundle's image were still showing, a load that changed
    // nothing could not be told from one that succeeded.
    player->handleTimedMetadata({});
    ASSERT_TRUE(apptest::pumpUntil([&] { return apptest::pictureOf(player->artworkImage()) == Picture::Logo; }));
    // The image has already been loaded once by this player, so the check below also shows that an
    // earlier load is not reused after the file is gone.
    env.removeBundleFile("LogoRadio.png");
    player->loadFallbackLogo();
    apptest::drainMainQueue();
    EXPECT_EQ(apptest::pictureOf(player->artworkImage()), Picture::Logo);
}

// Later items and groups are ignored, even when the first group is empty: the player does not
// search on for a usable title but clears the current one.
TEST(AudioPlayerTitles, OnlyTheFirstItemOfTheFirstGroupIsRead) {
    using Groups = std::vector<platform::AVTimedMetadataGroup>;
    // Takes the single item out of a ready-made group, so that the cases can combine items into
    // groups of their own.
    const auto item = [](const char* text) { return apptest::titleGroups(text).front().items.front(); };
    struct Case {
        const char* name;
        Groups groups;
        const char* artist;
        const char* track;
    };
    const Case cases[] = {
        {"two items, then another group",
         Groups{platform::AVTimedMetadataGroup{{item("C - D"), item("E - F")}}, platform::AVTimedMetadataGroup{{item("G - H")}}},
         "C", "D"},
        {"an empty first group before a full one",
         Groups{platform::AVTimedMetadataGroup{}, platform::AVTimedMetadataGroup{{item("G - H")}}}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::UntitledStation env;
        auto player = apptest::makePlayer(env, env.localConfig());
        // Starts from a known title. Without it, the case that expects empty strings would pass
        // even if the groups were never handled.
        player->handleTimedMetadata(apptest::titleGroups("A - B"));
        apptest::drainMainQueue();
        player->handleTimedMetadata(c.groups);
        // Draining twice gives work that is queued during the first pass a chance to finish before
        // the title is read.
        apptest::drainMainQueue();
        apptest::drainMainQueue();
        EXPECT_EQ(player->currentArtist(), c.artist);
        EXPECT_EQ(player->currentTrack(), c.track);
    }
}

// An item whose value is not text differs from a missing item: a missing one clears the title,
// while this one leaves the previous artist and song in place.
TEST(AudioPlayerTitles, NonStringValuesChangeNothing) {
    apptest::UntitledStation env;
    auto player = apptest::makePlayer(env, env.localConfig());
    player->handleTimedMetadata(apptest::titleGroups("A - B"));
    apptest::drainMainQueue();
    // Labelled as a stream title like any other, so the number 42 in place of a string is what
    // makes the player pass over it.
    auto item = platform::AVMetadataItem::make("icy/StreamTitle", "icy", "StreamTitle", "title", platform::Value(42));
    player->handleTimedMetadata({platform::AVTimedMetadataGroup{{item}}});
    apptest::drainMainQueue();
    apptest::drainMainQueue();
    EXPECT_EQ(player->currentArtist(), "A");
    EXPECT_EQ(player->currentTrack(), "B");
}

}  // namespace
