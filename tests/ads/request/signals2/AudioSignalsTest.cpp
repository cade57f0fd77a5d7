// The audio signal "da": port codes of the route, volumes clamped, other audio, and the cache of
// "audio_cache_time" on the virtual clock.

#include <gtest/gtest.h>

#include "ads/core/settings/GADSettings.h"
#include "ads/request/signals/GADApplicationAudio.h"
#include "ads/request/signals/GADDeviceAudioSignals.h"
#include "ads/request/signals/GADSignalSource.h"
#include "platform/audio/AVAudioSession.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/system/DeviceSignals.h"

namespace {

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

void setMachine(float volume, bool otherAudio) {
    platform::DeviceSignalOverrides overrides;
    overrides.outputVolume = volume;
    overrides.otherAudioPlaying = otherAudio;
    platform::DeviceSignals::setOverridesForTesting(overrides);
}

void setRoute(std::vector<platform::AVAudioSessionPortDescription> outputs) {
    platform::AVAudioSession::sharedInstance()->changeRoute({std::move(outputs)},
                                                            platform::AVAudioSessionRouteChangeReason::Unknown);
}

class AudioSignals : public ::testing::Test {
protected:
    void SetUp() override { setMachine(0.5f, false); }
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

}  // namespace
