// The radio player beside plain GStreamer on the same live MP3 stream with ICY titles, served
// over loopback HTTP by the devserver program (its own process, so that the station's encoder
// is not counted against either side):
//  - time from asking for playback to the first decoded audio: AudioPlayer::setupPlayer until
//    the player renders, against a `gst-launch-1.0` process from its start until its first
//    decoded buffer (process start-up included, which favours the player);
//  - CPU time and resident memory over 30 s of playback, for this process and for the
//    `gst-launch-1.0` process playing the same stream.
// Both sides render to a clock-synchronised fake sink.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/config/ConfigurationManager.h"
#include "app/player/AudioPlayer.h"
#include "platform/audio/AVPlayer.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kPlaybackSeconds = 30;

pid_t spawn(const std::vector<std::string>& arguments, int stdoutFd = -1) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The devserver program, for the whole run.
struct Station {
    pid_t pid = -1;
    std::string httpBase;
    int tlsPort = 0;

    Station() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = spawn({DEVSERVER_PROGRAM, "--port", "0", "--tls-port", "0"}, fds[1]);
        close(fds[1]);
        // Its one line names both addresses.
        std::string line;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        close(fds[0]);
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            if (word.rfind("http://", 0) == 0) httpBase = word;
            if (word.rfind("https://", 0) == 0) tlsPort = std::atoi(word.substr(word.rfind(':') + 1).c_str());
        }
    }
    ~Station() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string streamURL() const { return httpBase + "/live"; }
};

Station& station() {
    static auto* instance = new Station();
    return *instance;
}

// A copy of the development bundle that names the station's host and has no stream to start by
// itself, so that each measurement starts the stream on its own.
void prepareBundle() {
    static const bool prepared = [] {
        setenv("SONVALE_AUDIO_OUTPUT", "silent", 1);
        const fs::path bundle = fs::temp_directory_path() / ("sonvale-bench-" + std::to_string(getpid()));
        fs::remove_all(bundle);
        fs::copy(DEVELOPMENT_BUNDLE_DIR, bundle, fs::copy_options::recursive);
        std::ifstream in(bundle / "Info.plist");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto info = platform::Value::fromJSON(text);
        platform::Value plist = info.ok() ? *info : platform::Value::dictionary();
        const std::string host = "127.0.0.1:" + std::to_string(station().tlsPort);
        for (const char* key : {"StationConfigurationHost", "StreamingHost", "ArtworkSearchHost"}) plist.set(key, host);
        std::ofstream(bundle / "Info.plist") << plist.toJSON();
        std::ofstream(bundle / "config.json") << R"({"stationName": "Bench", "streamURL": "", "menuItems": []})";
        platform::Bundle::setMainBundlePath(bundle.string());
        return true;
    }();
    (void)prepared;
}

// The remote document would name a stream; answerless, the bundle's stays.
std::shared_ptr<app::AudioPlayer> makePlayer() {
    prepareBundle();
    auto manager = app::ConfigurationManager::make();
    platform::RunLoop::main().runUntil([&] { return manager->hasFinishedRemoteFetch(); }, 10);
    return app::AudioPlayer::make(manager);
}

bool rendering(const app::AudioPlayer& player) {
    return player.player() && player.player()->timeControlStatus() == platform::AVPlayerTimeControlStatus::Playing;
}

double playerFirstAudio(app::AudioPlayer& player) {
    const auto start = Clock::now();
    player.setupPlayer(station().streamURL());
    const bool ok = platform::RunLoop::main().runUntil([&] { return rendering(player); }, 15);
    const auto end = Clock::now();
    player.stop();
    platform::RunLoop::main().pump();
    return ok ? std::chrono::duration<double>(end - start).count() : -1;
}

std::vector<std::string> gstLaunch(const std::string& tail) {
    std::vector<std::string> arguments = {"gst-launch-1.0", "-q", "souphttpsrc", "location=" + station().streamURL(),
                                          "iradio-mode=true", "!", "icydemux", "!", "decodebin", "!", "audioconvert",
                                          "!", "audioresample", "!"};
    std::istringstream words(tail);
    for (std::string word; words >> word;) arguments.push_back(word);
    return arguments;
}

// The process ends after its first decoded buffer (identity sends end-of-stream after it).
double gstFirstAudio() {
    const auto start = Clock::now();
    const pid_t pid = spawn(gstLaunch("identity eos-after=1 ! fakesink sync=true"));
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = Clock::now();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::chrono::duration<double>(end - start).count() : -1;
}

void BM_AudioPlayerPlayToFirstAudio(benchmark::State& state) {
    auto player = makePlayer();
    const double cold = playerFirstAudio(*player);
    state.counters["cold_start_ms"] = cold * 1000;
    for (auto _ : state) {
        const double seconds = playerFirstAudio(*player);
        if (seconds < 0) {
            state.SkipWithError("the stream did not start");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_AudioPlayerPlayToFirstAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GstLaunchStartToFirstAudio(benchmark::State& state) {
    station();
    for (auto _ : state) {
        const double seconds = gstFirstAudio();
        if (seconds < 0) {
            state.SkipWithError("gst-launch-1.0 did not decode the stream");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_GstLaunchStartToFirstAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

double cpuSeconds(const rusage& usage) {
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// Resident set size of a process, in MiB, from /proc.
double residentMiB(pid_t pid) {
    std::ifstream status("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

// CPU seconds (user and system) of a child process so far, from /proc.
double processCPUSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> values;
    for (std::string value; fields >> value;) values.push_back(value);
    if (values.size() < 13) return 0;
    return (std::atof(values[11].c_str()) + std::atof(values[12].c_str())) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_AudioPlayerThirtySeconds(benchmark::State& state) {
    auto player = makePlayer();
    for (auto _ : state) {
        const double rssBefore = residentMiB(0);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = Clock::now();
        player->setupPlayer(station().streamURL());
        platform::RunLoop::main().runUntil([&] { return Clock::now() - start > std::chrono::duration<double>(kPlaybackSeconds); },
                                           kPlaybackSeconds + 5);
        getrusage(RUSAGE_SELF, &after);
        const bool played = rendering(*player);
        state.counters["cpu_s"] = cpuSeconds(after) - cpuSeconds(before);
        state.counters["cpu_percent"] = 100 * state.counters["cpu_s"] / kPlaybackSeconds;
        state.counters["rss_mib"] = residentMiB(0);
        state.counters["rss_growth_mib"] = residentMiB(0) - rssBefore;
        player->stop();
        if (!played) state.SkipWithError("the stream stopped");
    }
}
BENCHMARK(BM_AudioPlayerThirtySeconds)->Unit(benchmark::kSecond)->Iterations(1);

void BM_GstLaunchThirtySeconds(benchmark::State& state) {
    station();
    for (auto _ : state) {
        const pid_t pid = spawn(gstLaunch("fakesink sync=true"));
        if (pid < 0) {
            state.SkipWithError("gst-launch-1.0 did not start");
            break;
        }
        const auto start = Clock::now();
        double rss = 0;
        double cpu = 0;
        // Wait out the playback without sleeping in a busy loop: waitpid with WNOHANG and a pause.
        while (Clock::now() - start < std::chrono::duration<double>(kPlaybackSeconds)) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) break;
            cpu = processCPUSeconds(pid);
            rss = residentMiB(pid);
            usleep(200000);
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        state.counters["cpu_s"] = cpu;
        state.counters["cpu_percent"] = 100 * cpu / kPlaybackSeconds;
        state.counters["rss_mib"] = rss;
    }
}
BENCHMARK(BM_GstLaunchThirtySeconds)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
