// The audio signal "da": port codes of the route, volumes clamped, other audio, the cache of
// "audio_cache_time" on the virtual clock, and the audio session's cached volume and route that it
// reads, as "audio_cache_output_volume" and "audio_cache_current_route" set them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "AdsTestEnvironment.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/signals/GADApplicationAudio.h"
#include "ads/request/signals/GADDeviceAudioSignals.h"
#include "ads/request/signals/GADSignalSource.h"
#include "ads/video/audio/GADAudioSession.h"
#include "platform/audio/AVAudioSession.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/system/DeviceSignals.h"

namespace {

// "on" or "off" in a child that makes the audio session with both cache settings so.
constexpr const char* kAudioCacheChildVariable = "SONVALE_AUDIO_CACHE_CHILD";

using platform::Value;

Value::Dictionary audioSignal() {
    std::shared_ptr<platform::DispatchQueue> queue;
    GADSignalCreationBlock block;
    EXPECT_TRUE(GADDeviceAudioSignals::signalSource()->getSignalUpdateQueue(queue, block));
    EXPECT_EQ(queue, platform::DispatchQueue::main());
    Value::Dictionary dictionary;
    block()->addSignalEntriesToMutableDictionary(dictionary);
    return dictionary;
}

// The sound server's answers, without a change the audio session hears of.
void setSoundServer(float volume, bool otherAudio) {
    platform::DeviceSignalOverrides overrides;
    overrides.outputVolume = volume;
    overrides.otherAudioPlaying = otherAudio;
    platform::DeviceSignals::setOverridesForTesting(overrides);
}

// The machine's volume changes as the session sees it: its volume changes, so a cached one is read
// again.
void setMachine(float volume, bool otherAudio) {
    setSoundServer(volume, otherAudio);
    platform::AVAudioSession::sharedInstance()->setOutputVolume(volume);
    EXPECT_TRUE(adstest::waitUntil([&] { return GADAudioSession::sharedInstance()->outputVolume() == volume; }));
}

// Whether this child's audio session caches; none outside such a child.
std::optional<bool> cacheChild() {
    const char* cache = std::getenv(kAudioCacheChildVariable);
    return cache ? std::optional<bool>(std::strcmp(cache, "on") == 0) : std::nullopt;
}

// A route change, once the audio session has heard of it.
void setRoute(std::vector<platform::AVAudioSessionPortDescription> outputs) {
    const platform::AVAudioSessionRouteDescription route{outputs};
    platform::AVAudioSession::sharedInstance()->changeRoute({std::move(outputs)},
                                                            platform::AVAudioSessionRouteChangeReason::Unknown);
    EXPECT_TRUE(adstest::waitUntil([&] { return GADAudioSession::sharedInstance()->currentRoute() == route; }));
}

class AudioSignals : public ::testing::Test {
protected:
    void SetUp() override {
        // The session reads its cache settings once, when it is made.
        if (cacheChild()) {
            const bool cached = *cacheChild();
            GADSettings::sharedInstance()->addEntriesFromDictionary(
                {{"audio_cache_output_volume", Value(cached)}, {"audio_cache_current_route", Value(cached)}});
        }
        setMachine(0.5f, false);
    }
    void TearDown() override {
        platform::DeviceSignals::resetForTesting();
        platform::AVAudioSession::sharedInstance()->resetForTesting();
        GADApplicationAudio::sharedInstance().setApplicationVolume(1);
        GADApplicationAudio::sharedInstance().setApplicationMuted(false);
        GADSettings::sharedInstance()->resetToDefaults();
    }
};

TEST_F(AudioSignals, RouteBecomesPortCodesInItsOrder) {
    setRoute({{"Headphones", "Wired", "1"}, {"USBAudio", "Desk", "2"}, {"", "Speaker", "3"}, {"", "", "4"}});
    EXPECT_EQ(GADAudioPortCodes(), (std::vector<std::string>{"ruz_h", "USBAudio", "ruz_bis", "ruz_invalid"}));
    setRoute({{"LineOut", "a", ""}, {"BluetoothA2DPOutput", "b", ""}, {"Receiver", "c", ""}, {"Speaker", "d", ""},
              {"HDMI", "e", ""}, {"AirPlay", "f", ""}});
    EXPECT_EQ(GADAudioPortCodes(),
              (std::vector<std::string>{"ruz_lo", "ruz_ba2dp", "ruz_bir", "ruz_bis", "ruz_hdmi", "ruz_ap"}));
}

TEST_F(AudioSignals, SignalWritesEveryEntryWithApplicationVolumeClamped) {
    setRoute({{"Headphones", "Wired", "1"}});
    setMachine(0.25f, true);
    struct Case {
        float applicationVolume;
        bool muted;
        float sentVolume;
        int sentMuted;
    };
    for (const Case& c : {Case{1.5f, false, 1.0f, 0}, Case{-0.5f, true, 0.0f, 1}, Case{0.75f, false, 0.75f, 0}}) {
        GADApplicationAudio::sharedInstance().setApplicationVolume(c.applicationVolume);
        GADApplicationAudio::sharedInstance().setApplicationMuted(c.muted);
        const Value::Dictionary expected{
            {"ios_audio_ports", Value::array({Value("ruz_h")})},
            {"ios_output_volume", Value(0.25f)},
            {"is_other_audio_playing", Value(1)},
            {"ios_app_volume", Value(c.sentVolume)},
            {"ios_app_muted", Value(c.sentMuted)},
            {"should_silence_audio", Value(1)},
        };
        EXPECT_EQ(audioSignal(), expected) << c.applicationVolume;
    }
}

TEST_F(AudioSignals, CachedValuesServeRequestsForTheCacheTime) {
    platform::VirtualClock::Scope clock;
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"audio_cache_time", Value("30")}});
    setMachine(0.2f, false);
    EXPECT_EQ(audioSignal()["ios_output_volume"], Value(0.2f));
    setMachine(0.9f, false);
    clock->advance(10);
    EXPECT_EQ(audioSignal()["ios_output_volume"], Value(0.2f));
    clock->advance(20);
    EXPECT_EQ(audioSignal()["ios_output_volume"], Value(0.9f));

    GADSettings::sharedInstance()->addEntriesFromDictionary({{"audio_cache_time", Value("0")}});
    setMachine(0.4f, false);
    EXPECT_EQ(audioSignal()["ios_output_volume"], Value(0.4f));
}

// Runs in a child whose audio session is made with both caches on or both off.
TEST_F(AudioSignals, SessionCacheServesTheVolumeTillTheSessionChanges) {
    if (!cacheChild()) GTEST_SKIP() << "runs in a fresh process";
    const bool cached = *cacheChild();
    setMachine(0.2f, false);
    setRoute({{"Headphones", "Wired", "1"}});
    EXPECT_EQ(audioSignal()["ios_output_volume"], Value(0.2f));
    EXPECT_EQ(audioSignal()["ios_audio_ports"], Value::array({Value("ruz_h")}));

    // The sound server's volume changes without the session hearing of it: a cache keeps what it
    // read.
    setSoundServer(0.6f, false);
    EXPECT_EQ(audioSignal()["ios_output_volume"], Value(cached ? 0.2f : 0.6f));

    // Once the session's volume changes, both read the machine again.
    platform::AVAudioSession::sharedInstance()->setOutputVolume(0.6f);
    EXPECT_EQ(audioSignal()["ios_output_volume"], Value(0.6f));
    setRoute({{"Speaker", "Speaker", "2"}});
    EXPECT_EQ(audioSignal()["ios_audio_ports"], Value::array({Value("ruz_bis")}));

    // The machine falls back to its own speaker without the session hearing of it: a cache keeps
    // the route it read.
    setRoute({{"Headphones", "Wired", "1"}});
    platform::AVAudioSession::sharedInstance()->resetForTesting();
    EXPECT_EQ(audioSignal()["ios_audio_ports"], Value::array({Value(cached ? "ruz_h" : "ruz_bis")}));
}

TEST(AudioSignalsInFreshProcesses, SessionCachesFollowTheirSettings) {
    for (const char* cache : {"on", "off"}) {
        std::string output;
        EXPECT_TRUE(adstest::runTestInFreshProcess("AudioSignals.SessionCacheServesTheVolumeTillTheSessionChanges",
                                                   kAudioCacheChildVariable, cache, output))
            << cache << "\n" << output;
    }
}

}  // namespace
