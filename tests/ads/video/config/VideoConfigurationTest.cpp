// The video configuration of a player, a precache download or a gcache load: the built-in
// settings with the creative's dictionary over them, as the creative writes it or as the action
// bridge hands it on (names in lower case, values as texts).
#include <gtest/gtest.h>

#include <thread>

#include "AdsTestEnvironment.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/video/config/GADVideoConfiguration.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace {

using platform::Value;

// The dictionary is copied out because the parsed Value is a temporary that is gone once the
// return statement ends. The text must hold a JSON object, since the result is dereferenced
// without a check.
Value::Dictionary parse(const char* json) { return *Value::fromJSON(json).value().asDictionary(); }

// The snapshot of a configuration made from the built-in settings and no per-ad entries.
constexpr const char* kDefaults = R"({
  "bufferForPlaybackMs": 0, "bufferForPlaybackAfterRebufferMs": 0, "minBufferMs": 0, "maxBufferMs": 0,
  "videoAssetLoaderMaxDownloadWaitTimeMs": 1000, "assetLoadingPlayerItemRefreshTimeMs": 100,
  "precacheUpdateCheckMs": 100,
  "enableAVPlayerPlaybackBuffering": true, "enableAdvanceBufferingControl": false,
  "enableInMemoryVideoBuffer": false, "videoBufferShouldIgnoreCanPlayThrough": false,
  "maxBufferBytes": 8388608, "videoAssetLoaderMaxContentSizeInBytes": 1048576,
  "videoAssetMaxLoadableChunkSizeInBytes": 1048576,
  "assetLoadingPlayerItemMaxContentLoadingFailedAttempts": 1,
  "assetLoadingPlayerItemMaxDataLoadingFailedAttempts": -1,
  "assetLoadingPlayerItemNoBufferUpdateMaxContentSize": -1, "playerId": -1})";

// One row of the snapshot test: perAd goes to make(), and changes is laid over kDefaults to give
// the snapshot expected back.
struct Case {
    const char* name;
    const char* perAd;
    const char* changes;  // the entries that differ from kDefaults
};

// Some rows change more than the entry they give, because buffer names decide switches. A
// "bufferForPlaybackMs" turns the platform's buffering off, and a minimum or maximum buffer turns
// the advance control on, whichever spelling is used. A switch given outright wins over that: in
// "explicit switches" the playback buffer is 10, yet enableAVPlayerPlaybackBuffering stays true
// and so is absent from the changes.
const Case kCases[] = {
    {"empty", "{}", "{}"},
    {"buffer for playback as text", R"({"bufferForPlaybackMs": "2500"})",
     R"({"bufferForPlaybackMs": 2500, "enableAVPlayerPlaybackBuffering": false})"},
    {"maximum buffer", R"({"maxBufferMs": 30000})",
     R"({"maxBufferMs": 30000, "enableAdvanceBufferingControl": true})"},
    {"minimum buffer in lower case", R"({"minbufferms": "4000"})",
     R"({"minBufferMs": 4000, "enableAdvanceBufferingControl": true})"},
    {"gcache configuration", R"({"maxBufferMs": 1000000, "minBufferMs": 1000000})",
     R"({"maxBufferMs": 1000000, "minBufferMs": 1000000, "enableAdvanceBufferingControl": true})"},
    {"player id as the bridge names it", R"({"playerid": "7"})", R"({"playerId": 7})"},
    {"player id as the creative names it", R"({"playerId": 3})", R"({"playerId": 3})"},
    {"camel case wins over lower case", R"({"playerId": "3", "playerid": "9"})", R"({"playerId": 3})"},
    {"byte cap from the bridge", R"({"maxbufferbytes": "100000"})", R"({"maxBufferBytes": 100000})"},
    // The array replaces the setting's value and then counts for nothing: the table's default.
    {"array is no number", R"({"maxBufferBytes": [1, 2]})", R"({"maxBufferBytes": -1})"},
    {"object is no number", R"({"playerId": {"a": 1}})", "{}"},
    {"explicit switches", R"({"bufferForPlaybackMs": 10, "enableAVPlayerPlaybackBuffering": "1",
       "enableAdvanceBufferingControl": 1, "enableInMemoryVideoBuffer": true, "videoBufferShouldIgnoreCanPlayThrough": "1"})",
     R"({"bufferForPlaybackMs": 10, "enableAdvanceBufferingControl": true, "enableInMemoryVideoBuffer": true,
       "videoBufferShouldIgnoreCanPlayThrough": true})"},
    {"limits off", R"({"videoAssetLoaderMaxContentSizeInBytes": -1, "videoAssetMaxLoadableChunkSizeInBytes": "-1",
       "assetLoadingPlayerItemMaxContentLoadingFailedAttempts": -1, "assetLoadingPlayerItemNoBufferUpdateMaxContentSize": 500})",
     R"({"videoAssetLoaderMaxContentSizeInBytes": -1, "videoAssetMaxLoadableChunkSizeInBytes": -1,
       "assetLoadingPlayerItemMaxContentLoadingFailedAttempts": -1, "assetLoadingPlayerItemNoBufferUpdateMaxContentSize": 500})"},
    {"static intervals", R"({"videoassetloadermaxdownloadwaittimems": "250", "assetLoadingPlayerItemRefreshTimeMs": 50,
       "precacheUpdateCheckMs": "20"})",
     R"({"videoAssetLoaderMaxDownloadWaitTimeMs": 250, "assetLoadingPlayerItemRefreshTimeMs": 50,
       "precacheUpdateCheckMs": 20})"},
    {"unknown names are ignored", R"({"colour": "red", "x": "10"})", "{}"},
};

// The whole snapshot is compared, not just the entries a row names, so a per-ad entry that
// disturbs an unrelated value fails too.
TEST(VideoConfiguration, SnapshotOfEachPerAdDictionary) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so that the changes of one row do not reach the next.
        Value::Dictionary expected = parse(kDefaults);
        // Keys must be spelled as in kDefaults, or they add an entry instead of replacing one. For
        // the row with "minbufferms" this sets minBufferMs to 4000 and the advance switch to true,
        // and leaves the rest at the defaults.
        for (auto& [key, value] : parse(c.changes)) expected[key] = value;
        auto configuration = GADVideoConfiguration::make(parse(c.perAd));
        EXPECT_EQ(Value(configuration->dictionary()), Value(expected)) << Value(configuration->dictionary()).toJSON();
        // The snapshot makes the same configuration again.
        EXPECT_EQ(Value(GADVideoConfiguration::make(configuration->dictionary())->dictionary()), Value(expected));
    }
}

// The getters divide the stored milliseconds by 1000, whether the entry came as a text or as a
// number: "1500" gives 1.5 and 30000 gives 30.0.
TEST(VideoConfiguration, ReadsIntervalsInSeconds) {
    auto configuration = GADVideoConfiguration::make(
        parse(R"({"minBufferMs": "1500", "maxBufferMs": 30000, "bufferForPlaybackMs": 2500,
                  "bufferForPlaybackAfterRebufferMs": "5000"})"));
    EXPECT_DOUBLE_EQ(configuration->minBufferTimeInterval(), 1.5);
    EXPECT_DOUBLE_EQ(configuration->maxBufferTimeInterval(), 30.0);
    EXPECT_DOUBLE_EQ(configuration->bufferForPlaybackTimeInterval(), 2.5);
    EXPECT_DOUBLE_EQ(configuration->bufferForPlaybackAfterRebufferTimeInterval(), 5.0);
    // The last three intervals are not in the dictionary, so they come from the built-in settings:
    // 1000 ms gives 1.0, and 100 ms gives 0.1 twice.
    EXPECT_DOUBLE_EQ(configuration->videoAssetLoaderMaxDownloadWaitTimeInterval(), 1.0);
    EXPECT_DOUBLE_EQ(configuration->assetLoadingPlayerItemRefreshInterval(), 0.1);
    EXPECT_DOUBLE_EQ(configuration->precacheUpdateCheckIntervals(), 0.1);
}

TEST(VideoConfiguration, SettingsNeverFeedTheBufferIntervals) {
    const auto& settings = GADSettings::sharedInstance();
    // The settings object is shared by the tests of this process, so its text is copied here and
    // put back below. Without that, later tests would start from other defaults than kDefaults.
    const std::string builtIn = settings->stringForKey("video_configuration");
    settings->addEntriesFromDictionary({{"video_configuration", Value(R"({"maxBufferMs": 9000, "maxBufferBytes": 77})")}});
    auto configuration = GADVideoConfiguration::make();
    // Restored before the checks. The configuration must have taken its values when it was made,
    // or the byte cap of 77 expected below would be lost again.
    settings->addEntriesFromDictionary({{"video_configuration", Value(builtIn)}});
    // No per-ad dictionary was given, so the interval stays 0 although the setting says 9000.
    EXPECT_DOUBLE_EQ(configuration->maxBufferTimeInterval(), 0);
    // The key's presence still decides the switches, and other settings still apply.
    EXPECT_TRUE(configuration->enableAdvanceBufferingControl());
    // The replaced text no longer names this switch, so its value is derived and comes out true.
    // With the built-in text it is false, as kDefaults shows.
    EXPECT_TRUE(configuration->videoBufferShouldIgnoreCanPlayThrough());
    EXPECT_EQ(configuration->precacheMaxBufferBytes(), 77);
}

// Settings that do not name the switch: ignoring "canplaythrough" follows the platform's own
// buffering, unless a maximum buffer is given.
TEST(VideoConfiguration, WithoutItsSettingIgnoringCanPlayThroughFollowsThePlatformBuffering) {
    struct Case {
        const char* setting;
        const char* perAd;
        bool platformBuffering, ignoreCanPlayThrough;
    };
    // In the second row the buffer comes from the setting, in the third from the ad, and both turn
    // the platform's buffering off. The last row adds a maximum buffer: the buffering stays off,
    // but "canplaythrough" is ignored all the same.
    const Case cases[] = {
        {"{}", "{}", true, true},
        {R"({"bufferForPlaybackMs": 100})", "{}", false, false},
        {"{}", R"({"bufferForPlaybackMs": "100"})", false, false},
        {"{}", R"({"bufferForPlaybackMs": "100", "maxBufferMs": "3000"})", false, true},
    };
    const auto& settings = GADSettings::sharedInstance();
    const std::string builtIn = settings->stringForKey("video_configuration");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " " + c.perAd);
        // Each row replaces the whole text, so nothing is carried over from the row before.
        settings->addEntriesFromDictionary({{"video_configuration", Value(c.setting)}});
        auto configuration = GADVideoConfiguration::make(parse(c.perAd));
        EXPECT_EQ(configuration->enableAVPlayerPlaybackBuffering(), c.platformBuffering);
        EXPECT_EQ(configuration->videoBufferShouldIgnoreCanPlayThrough(), c.ignoreCanPlayThrough);
    }
    settings->addEntriesFromDictionary({{"video_configuration", Value(builtIn)}});
}

// An update may use the bridge's lower-case names, and it touches buffer values only. Names it
// leaves out keep what they had, and values such as the player id are settled in make().
TEST(VideoConfiguration, LaterBufferChangesApplyOnlyTheNamesGiven) {
    auto configuration = GADVideoConfiguration::make(parse(R"({"minBufferMs": 1000, "maxBufferMs": 3000})"));
    configuration->updateDynamicConfigurationWithDictionary(parse(R"({"maxbufferms": "2000"})"));
    double seenElsewhere = 0;
    // Nothing waits between the update and this read, so the getter must already give the new 2000
    // ms, on another thread as well. The join makes the plain double readable afterwards.
    std::thread reader([&] { seenElsewhere = configuration->maxBufferTimeInterval(); });
    reader.join();
    EXPECT_DOUBLE_EQ(seenElsewhere, 2.0);
    // The update did not name the minimum, so the 1000 ms given at the start remain.
    EXPECT_DOUBLE_EQ(configuration->minBufferTimeInterval(), 1.0);
    // Fixed values stay as made.
    configuration->updateDynamicConfigurationWithDictionary(parse(R"({"playerId": 5, "maxBufferBytes": 1})"));
    EXPECT_EQ(configuration->videoPlayerID(), -1);
    EXPECT_EQ(configuration->precacheMaxBufferBytes(), 8388608);
}

// Work queued by an update must not own the configuration, or dropping the last user would leave
// it alive until the queue got round to it.
TEST(VideoConfiguration, APendingUpdateDoesNotKeepTheConfiguration) {
    auto configuration = GADVideoConfiguration::make();
    std::weak_ptr<GADVideoConfiguration> weak = configuration;
    configuration->updateDynamicConfigurationWithDictionary(parse(R"({"minBufferMs": 10})"));
    // This was the only strong reference the test held, so the weak pointer expires at once unless
    // the queued update holds another.
    configuration.reset();
    EXPECT_TRUE(weak.expired());
    // The update still runs, with nothing left to apply it to.
    EXPECT_TRUE(adstest::waitUntil([] { return platform::DispatchQueue::waitForWorkersIdle(1); }));
}

}  // namespace
