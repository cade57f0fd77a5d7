#include "platform/system/SoundServer.h"

#include <algorithm>
#include <chrono>
#include <pulse/pulseaudio.h>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

// How long the whole question may take. It bounds real input and output, like the network's
// time-outs, so it runs on the real clock, not the application's (possibly virtual) one.
constexpr std::chrono::milliseconds kTimeout{1000};
constexpr int kPollMilliseconds = 50;

struct Query {
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::string defaultSink;
    std::optional<float> volume;
    bool otherStreamsPlaying = false;
    std::string ownProcess = std::to_string(getpid());
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + kTimeout;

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
            if (pa_mainloop_prepare(loop, kPollMilliseconds * 1000) < 0) return false;
            if (pa_mainloop_poll(loop) < 0) return false;
            if (pa_mainloop_dispatch(loop) < 0) return false;
        }
        return true;
    }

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
    if (eol != 0 || info == nullptr) return;
    float volume = static_cast<float>(pa_cvolume_avg(&info->volume)) / static_cast<float>(PA_VOLUME_NORM);
    static_cast<Query*>(data)->volume = std::clamp(volume, 0.0f, 1.0f);
}

void onSinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* data) {
    if (eol != 0 || info == nullptr || info->corked) return;
    auto* query = static_cast<Query*>(data);
    const char* process = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (process == nullptr || query->ownProcess != process) query->otherStreamsPlaying = true;
}

}  // namespace

std::optional<SoundServerState> SoundServer::query() {
    Query query;
    query.loop = pa_mainloop_new();
    if (query.loop == nullptr) return std::nullopt;
    query.context = pa_context_new(pa_mainloop_get_api(query.loop), "sonvale");
    if (query.context == nullptr) return std::nullopt;
    if (pa_context_connect(query.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return std::nullopt;
    if (!query.runUntil([&] { return pa_context_get_state(query.context) == PA_CONTEXT_READY; })) return std::nullopt;

    if (!query.await(pa_context_get_server_info(query.context, onServerInfo, &query))) return std::nullopt;
    if (!query.defaultSink.empty() &&
        !query.await(pa_context_get_sink_info_by_name(query.context, query.defaultSink.c_str(), onSinkInfo, &query))) {
        return std::nullopt;
    }
    if (!query.await(pa_context_get_sink_input_info_list(query.context, onSinkInput, &query))) return std::nullopt;
    return SoundServerState{query.otherStreamsPlaying, query.volume.value_or(0)};
}

}  // namespace platform
