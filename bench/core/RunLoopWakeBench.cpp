// What the main run loop costs while it waits, beside a plain GLib main loop doing the same:
// the time from another thread's post to the block running on the sleeping main thread, how
// often an idle loop wakes, and how many context switches a main-thread timer costs the process.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

namespace platform {
namespace {

using Steady = std::chrono::steady_clock;

long switchesIn(const std::string& statusPath) {
    std::ifstream status(statusPath);
    std::string line;
    long total = 0;
    while (std::getline(status, line)) {
        auto colon = line.find(':');
        if (colon != std::string::npos && line.find("ctxt_switches") != std::string::npos) {
            total += std::stol(line.substr(colon + 1));
        }
    }
    return total;
}

// Context switches (voluntary and not) of the calling thread, and of the whole process.
long threadSwitches() { return switchesIn("/proc/thread-self/status"); }

long processSwitches() {
    long total = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = tasks ? readdir(tasks) : nullptr) {
        if (entry->d_name[0] != '.') total += switchesIn(std::string("/proc/self/task/") + entry->d_name + "/status");
    }
    if (tasks) closedir(tasks);
    return total;
}

bool isAsleep(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto end = content.rfind(')');
    return end != std::string::npos && end + 2 < content.size() && content[end + 2] == 'S';
}

// A thread that, on request, waits for the main thread to fall asleep and then posts.
class Poster {
public:
    explicit Poster(std::function<void()> post)
        : post_(std::move(post)), main_(static_cast<pid_t>(syscall(SYS_gettid))), thread_([this] { loop(); }) {}
    ~Poster() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void request() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requested_ = true;
        }
        cv_.notify_all();
    }
    Steady::time_point postedAt() const { return postedAt_.load(); }

private:
    void loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return requested_ || quit_; });
            if (quit_) return;
            requested_ = false;
            lock.unlock();
            auto limit = Steady::now() + std::chrono::seconds(1);
            while (!isAsleep(main_) && Steady::now() < limit) std::this_thread::yield();
            postedAt_ = Steady::now();
            post_();
            lock.lock();
        }
    }

    std::function<void()> post_;
    pid_t main_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool requested_ = false;
    bool quit_ = false;
    std::atomic<Steady::time_point> postedAt_{};
    std::thread thread_;
};

// From another thread's post to the block running on the main thread, which was asleep in run().
void BM_MainQueuePostToRun(benchmark::State& state) {
    RunLoop& loop = RunLoop::main();
    Steady::time_point ranAt;
    Poster poster([&] {
        DispatchQueue::main()->async([&] {
            ranAt = Steady::now();
            loop.stop();
        });
    });
    for (auto _ : state) {
        poster.request();
        loop.run();
        state.SetIterationTime(std::chrono::duration<double>(ranAt - poster.postedAt()).count());
    }
}
BENCHMARK(BM_MainQueuePostToRun)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same with a plain GLib main loop: an idle callback added from another thread.
void BM_PlainGLibIdleAddToRun(benchmark::State& state) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    struct Shared {
        GMainLoop* loop;
        Steady::time_point ranAt;
    } shared{loop, {}};
    Poster poster([&] {
        g_idle_add(
            [](gpointer data) -> gboolean {
                auto* s = static_cast<Shared*>(data);
                s->ranAt = Steady::now();
                g_main_loop_quit(s->loop);
                return G_SOURCE_REMOVE;
            },
            &shared);
    });
    for (auto _ : state) {
        poster.request();
        g_main_loop_run(loop);
        state.SetIterationTime(std::chrono::duration<double>(shared.ranAt - poster.postedAt()).count());
    }
    g_main_loop_unref(loop);
}
BENCHMARK(BM_PlainGLibIdleAddToRun)->UseManualTime()->Unit(benchmark::kMicrosecond);

constexpr double kIdleSeconds = 0.5;

// Reports the main thread's context switches per second over the timed part.
template <typename Body>
void countMainThreadSwitches(benchmark::State& state, Body body) {
    long switches = 0;
    double seconds = 0;
    for (auto _ : state) {
        long before = threadSwitches();
        auto start = Steady::now();
        body();
        seconds += std::chrono::duration<double>(Steady::now() - start).count();
        switches += threadSwitches() - before;
    }
    state.counters["wakeups_per_s"] = seconds > 0 ? switches / seconds : 0;
}

// An idle run(): nothing to do until a timer stops it.
void BM_IdleRunWakeups(benchmark::State& state) {
    countMainThreadSwitches(state, [] {
        DispatchQueue::main()->after(kIdleSeconds, [] { RunLoop::main().stop(); });
        RunLoop::main().run();
    });
}
BENCHMARK(BM_IdleRunWakeups)->Iterations(3)->Unit(benchmark::kMillisecond);

// An idle runUntil, whose condition never holds.
void BM_IdleRunUntilWakeups(benchmark::State& state) {
    countMainThreadSwitches(state, [] { RunLoop::main().runUntil([] { return false; }, kIdleSeconds); });
}
BENCHMARK(BM_IdleRunUntilWakeups)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PlainGLibIdleLoopWakeups(benchmark::State& state) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    countMainThreadSwitches(state, [loop] {
        g_timeout_add(static_cast<guint>(kIdleSeconds * 1000), [](gpointer l) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(l));
            return G_SOURCE_REMOVE;
        }, loop);
        g_main_loop_run(loop);
    });
    g_main_loop_unref(loop);
}
BENCHMARK(BM_PlainGLibIdleLoopWakeups)->Iterations(3)->Unit(benchmark::kMillisecond);

constexpr int kTimerFires = 50;
constexpr double kTimerInterval = 0.01;

// Context switches of the whole process per fire of a repeating main-thread timer.
template <typename Body>
void countProcessSwitchesPerFire(benchmark::State& state, Body body) {
    long switches = 0;
    for (auto _ : state) {
        long before = processSwitches();
        body();
        switches += processSwitches() - before;
    }
    state.counters["switches_per_fire"] =
        static_cast<double>(switches) / static_cast<double>(state.iterations() * kTimerFires);
}

void BM_RepeatingTimerSwitches(benchmark::State& state) {
    countProcessSwitchesPerFire(state, [] {
        int fires = 0;
        Timer::scheduled(kTimerInterval, true, [&fires](Timer& timer) {
            if (++fires == kTimerFires) {
                timer.invalidate();
                RunLoop::main().stop();
            }
        });
        RunLoop::main().run();
    });
}
BENCHMARK(BM_RepeatingTimerSwitches)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PlainGLibTimeoutSwitches(benchmark::State& state) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    countProcessSwitchesPerFire(state, [loop] {
        struct Shared {
            GMainLoop* loop;
            int fires;
        } shared{loop, 0};
        g_timeout_add(static_cast<guint>(kTimerInterval * 1000), [](gpointer data) -> gboolean {
            auto* s = static_cast<Shared*>(data);
            if (++s->fires < kTimerFires) return G_SOURCE_CONTINUE;
            g_main_loop_quit(s->loop);
            return G_SOURCE_REMOVE;
        }, &shared);
        g_main_loop_run(loop);
    });
    g_main_loop_unref(loop);
}
BENCHMARK(BM_PlainGLibTimeoutSwitches)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace platform
