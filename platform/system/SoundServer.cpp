/*
 * Asks a PulseAudio server for its default sink, that sink's volume and the streams now playing,
 * over a connection opened for one question and closed after it. ask() drives a private main loop
 * on the calling thread, and the callbacks write what they learn into its Query. query() and
 * latest() both store their result through keep() in one process-wide Kept, guarded by its mutex.
 * latest() leaves the asking to a detached thread, so its caller waits only briefly.
 */
#include "platform/system/SoundServer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pulse/pulseaudio.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

// How long the whole question may take, and how long latest() waits for it. They bound real
// input and output, like the network's time-outs, so they run on the real clock, not the
// application's (possibly virtual) one.
constexpr std::chrono::milliseconds kTimeout{3000};
constexpr std::chrono::milliseconds kLatestWait{100};
constexpr int kPollMilliseconds = 50;

struct Query {
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::string defaultSink;
    std::optional<float> volume;
    bool otherStreamsPlaying = false;
    std::string ownProcess = std::to_string(getpid());
    // Set once at construction, so connecting and all the requests after it share the same three
    // seconds.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + kTimeout;

    // The context was created on the loop's API, so it has to go before the loop is freed.
    ~Query() {
        if (context != nullptr) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop != nullptr) pa_mainloop_free(loop);
    }

    // Runs the loop until done() holds; false when it does not in time or the connection fails.
    template <typename Done>
    bool runUntil(Done done) {
        while (!done()) {
            pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) return false;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            // The timeout is in microseconds: 50 ms becomes 50000. Waking that often lets the
            // deadline be checked even when the server sends nothing.
            if (pa_mainloop_prepare(loop, kPollMilliseconds * 1000) < 0) return false;
            if (pa_mainloop_poll(loop) < 0) return false;
            if (pa_mainloop_dispatch(loop) < 0) return false;
        }
        return true;
    }

    // Takes over the caller's reference to the operation. One that did not finish is cancelled so
    // that its callback is not called later.
    bool await(pa_operation* operation) {
        if (operation == nullptr) return false;
        bool finished = runUntil([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        if (!finished) pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return finished;
    }
};

void onServerInfo(pa_context*, const pa_server_info* info, void* data) {
    if (info != nullptr && info->default_sink_name != nullptr) static_cast<Query*>(data)->defaultSink = info->default_sink_name;
}

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data) {
    // List callbacks get a last call with a nonzero eol and no usable entry: positive at the end
    // of the list, negative on an error.
    if (eol != 0 || info == nullptr) return;
    float volume = static_cast<float>(pa_cvolume_avg(&info->volume)) / static_cast<float>(PA_VOLUME_NORM);
    static_cast<Query*>(data)->volume = std::clamp(volume, 0.0f, 1.0f);
}

void onSinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* data) {
    if (eol != 0 || info == nullptr || info->corked) return;
    auto* query = static_cast<Query*>(data);
    const char* process = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    // A stream that names no process id counts as another program's.
    if (process == nullptr || query->ownProcess != process) query->otherStreamsPlaying = true;
}

std::optional<SoundServerState> ask() {
    Query query;
    query.loop = pa_mainloop_new();
    if (query.loop == nullptr) return std::nullopt;
    query.context = pa_context_new(pa_mainloop_get_api(query.loop), "sonvale");
    if (query.context == nullptr) return std::nullopt;
    // With this flag a missing server makes the connection fail instead of starting one.
    if (pa_context_connect(query.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return std::nullopt;
    if (!query.runUntil([&] { return pa_context_get_state(query.context) == PA_CONTEXT_READY; })) return std::nullopt;

    if (!query.await(pa_context_get_server_info(query.context, onServerInfo, &query))) return std::nullopt;
    // Without a default sink the volume is never asked for and is reported as 0.
    if (!query.defaultSink.empty() &&
        !query.await(pa_context_get_sink_info_by_name(query.context, query.defaultSink.c_str(), onSinkInfo, &query))) {
        return std::nullopt;
    }
    if (!query.await(pa_context_get_sink_input_info_list(query.context, onSinkInput, &query))) return std::nullopt;
    return SoundServerState{query.otherStreamsPlaying, query.volume.value_or(0)};
}

// The last answer, and the question asked for latest() if one is under way.
struct Kept {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<SoundServerState> answer;
    bool asking = false;
    // Counts stored answers, so that a waiter can tell a new answer from an old one with the same
    // content.
    unsigned long long answers = 0;
};

Kept& kept() {
    // Never destroyed, because a detached thread may still store its answer while the process is
    // exiting.
    static Kept* k = new Kept();
    return *k;
}

void keep(const std::optional<SoundServerState>& answer, bool endsQuestion) {
    auto& k = kept();
    std::lock_guard lock(k.mutex);
    k.answer = answer;
    ++k.answers;
    // Only the thread started by latest() clears the flag; a query() finishing meanwhile must not
    // allow a second such thread.
    if (endsQuestion) k.asking = false;
    k.answered.notify_all();
}

}  // namespace

std::optional<SoundServerState> SoundServer::query() {
    auto answer = ask();
    keep(answer, false);
    return answer;
}

std::optional<SoundServerState> SoundServer::latest() {
    auto& k = kept();
    std::unique_lock lock(k.mutex);
    const auto before = k.answers;
    if (!k.asking) {
        k.asking = true;
        std::thread([] { keep(ask(), true); }).detach();
    }
    // Waiting releases the mutex, which keep() needs. An answer stored by a concurrent query()
    // ends the wait as well.
    k.answered.wait_for(lock, kLatestWait, [&] { return k.answers != before; });
    return k.answer;
}

void SoundServer::forgetForTesting() {
    std::lock_guard lock(kept().mutex);
    kept().answer.reset();
}

}  // namespace platform
