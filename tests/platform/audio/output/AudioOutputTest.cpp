#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devserver/listener/MonitorRecorder.h"
#include "devserver/listener/SoundWindows.h"
#include "devserver/station/StationStream.h"
#include "platform/audio/AudioPipeline.h"
#include "platform/core/RunLoop.h"
#include "tests/platform/system/PrivateSoundServer.h"

namespace {

using platform::AudioPipeline;
using devserver::MonitorRecorder;

// One stretch of a feeding plan: `push` seconds of stream at once as it begins, then `pace`
// seconds of stream per second of output for `seconds`.
struct Stretch {
    double push;
    double pace;
    double seconds;
};

struct PlaybackCase {
    const char* name;
    std::vector<Stretch> plan;
    double soundWithin;                // seconds from play() to the first tone
    bool unbroken;                     // no silence from the first tone to the plan's end
    std::vector<std::string> events;   // "playing" and "stalled" in order; empty: not checked
};

constexpr size_t kMetadataInterval = 16000;

class AudioOutputTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!soundtest::soundServerInstalled()) return;
        server_ = new soundtest::PrivateSoundServer();
        // Before the first pipeline: the machine's output is looked for once a process.
        address_ = new soundtest::SoundServerAddress(server_->address());
        // GStreamer's start and the plugins' loading are the first pipeline's alone: one is made
        // here and let go once it has decoded, so that each case times a pipeline's own start.
        devserver::StationStream::Options options;
        options.metaint = kMetadataInterval;
        const auto bytes = devserver::StationStream(options).next(0.5);
        bool decoded = false;
        AudioPipeline::Events events;
        events.firstAudio = [&] { decoded = true; };
        auto pipeline = AudioPipeline::make(kMetadataInterval, std::move(events));
        if (!pipeline.ok()) return;
        pipeline.value()->push(bytes.data(), bytes.size());
        runUntil([&] { return decoded; }, 20);
    }
    static void TearDownTestSuite() {
        delete address_;
        delete server_;
        address_ = nullptr;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!server_) GTEST_SKIP() << "pulseaudio is not installed (scripts/packages.txt lists it)";
        ASSERT_TRUE(server_->started());
    }

    static bool runUntil(const std::function<bool()>& condition, double seconds) {
        return platform::RunLoop::main().runUntil(condition, seconds);
    }

    static soundtest::PrivateSoundServer* server_;
    static soundtest::SoundServerAddress* address_;
};

soundtest::PrivateSoundServer* AudioOutputTest::server_ = nullptr;
soundtest::SoundServerAddress* AudioOutputTest::address_ = nullptr;

// Whatever way the station's bytes come, once they come at its pace the output carries its tone:
// never silence while the stream plays on, never a stall it does not come back from.
TEST_F(AudioOutputTest, TheOutputCarriesTheStationsToneHoweverItsBytesCome) {
    const PlaybackCase cases[] = {
        {"a burst, then real time", {{1.0, 1.0, 5.0}}, 1.0, true, {"playing"}},
        {"the first bytes after play", {{0, 0, 0.5}, {1.0, 1.0, 5.0}}, 1.5, true, {"playing"}},
        {"a slow start", {{0, 0.5, 2.0}, {0, 1.0, 5.0}}, 2.5, false, {}},
        {"a stall of 4 s", {{1.0, 1.0, 2.0}, {0, 0, 4.0}, {0, 1.0, 5.0}}, 1.0, false, {"playing", "stalled", "playing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorRecorder recorder("silent.monitor");
        ASSERT_TRUE(recorder.started());
        ASSERT_TRUE(runUntil([&] { return recorder.seconds() > 0.2; }, 20));

        std::vector<std::string> events;
        AudioPipeline::Events handlers;
        handlers.playing = [&] { events.push_back("playing"); };
        handlers.stalled = [&] { events.push_back("stalled"); };
        auto made = AudioPipeline::make(kMetadataInterval, std::move(handlers));
        ASSERT_TRUE(made.ok());
        auto pipeline = std::move(made.value());
        ASSERT_EQ(pipeline->output(), AudioPipeline::Output::Automatic);

        devserver::StationStream::Options options;
        options.metaint = kMetadataInterval;
        options.titles = {{0, "Tone"}};
        devserver::StationStream station(options);
        double fed = 0;
        auto push = [&](double seconds) {
            const auto bytes = station.next(seconds);
            pipeline->push(bytes.data(), bytes.size());
            fed += seconds;
        };

        const double start = recorder.seconds();
        pipeline->play();
        size_t index = 0;
        bool begun = false;
        double stretchStart = start;
        double fedAtStretchStart = 0;
        auto feed = [&] {
            const double now = recorder.seconds();
            while (index < c.plan.size()) {
                const Stretch& stretch = c.plan[index];
                if (!begun) {
                    if (stretch.push > 0) push(stretch.push);
                    fedAtStretchStart = fed;
                    begun = true;
                }
                const double end = stretchStart + stretch.seconds;
                const double due = fedAtStretchStart + stretch.pace * (std::min(now, end) - stretchStart);
                while (fed + 0.1 <= due + 1e-9) push(0.1);
                if (now < end) return false;
                ++index;
                begun = false;
                stretchStart = end;
            }
            return true;
        };
        double planSeconds = 0;
        for (const auto& stretch : c.plan) planSeconds += stretch.seconds;
        ASSERT_TRUE(runUntil(feed, planSeconds + 30));
        const double end = stretchStart;

        const auto windows = devserver::soundWindows(recorder.samples(), MonitorRecorder::kRate);
        std::optional<double> firstTone;
        double lastQuiet = -1;
        for (size_t i = 1; i + 1 < windows.size(); ++i) {
            const auto& window = windows[i];
            if (window.at < start || window.at + devserver::kWindowSeconds > end) continue;
            if (!window.loud) {
                if (firstTone) lastQuiet = window.at;
                continue;
            }
            if (!firstTone) firstTone = window.at;
            // The station's tone sweeps between 220 and 880 Hz, wherever it plays steadily: a
            // window where sound starts or stops is part silence, and its edge is no pitch.
            const bool steady = c.unbroken || window.at >= end - 2.0;
            if (!steady || !windows[i - 1].loud || !windows[i + 1].loud) continue;
            EXPECT_GE(window.frequency, 200) << "at " << window.at - start << " s";
            EXPECT_LE(window.frequency, 900) << "at " << window.at - start << " s";
        }
        ASSERT_TRUE(firstTone.has_value()) << "nothing but silence";
        EXPECT_LE(*firstTone - start, c.soundWithin);
        if (c.unbroken) EXPECT_LT(lastQuiet, 0) << "silent at " << lastQuiet - start << " s";
        // Whatever happened before, the last two seconds carry the tone.
        EXPECT_LT(lastQuiet, end - 2.0) << "silent at " << lastQuiet - start << " s";
        if (!c.events.empty()) EXPECT_EQ(events, c.events);
    }
}

}  // namespace
