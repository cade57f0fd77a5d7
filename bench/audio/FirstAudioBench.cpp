// Time from asking for playback to the first decoded audio, on the same in-memory MP3 stream
// with ICY titles: through AVPlayer (our stream source, the ICY text normalizer, the pipeline
// and the main run loop), and through a plain GStreamer pipeline fed the bytes directly.
// Both use a clock-synchronised fakesink, so the figures do not depend on an audio device.
#include <benchmark/benchmark.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "devserver/station/StationStream.h"
#include "platform/audio/AVPlayer.h"
#include "platform/audio/AVPlayerItem.h"
#include "platform/audio/AVURLAsset.h"
#include "platform/audio/MemoryStreamSource.h"
#include "platform/core/RunLoop.h"

namespace {

constexpr size_t kMetaint = 8000;

const platform::MemoryStreamSource::Contents& streamContents() {
    static const platform::MemoryStreamSource::Contents contents = [] {
        devserver::StationStream stream({.metaint = kMetaint, .titles = {{0, "Bench Artist - Bench Song"}}});
        platform::MemoryStreamSource::Contents c;
        c.response.headers["icy-metaint"] = std::to_string(kMetaint);
        c.bytes = stream.next(4.0);
        return c;
    }();
    return contents;
}

void registerStream() {
    static const bool registered = [] {
        setenv("SONVALE_AUDIO_OUTPUT", "silent", 1);
        platform::registerStreamSourceFactory("memory", [](const std::string&, const platform::StreamRequestHeaders&)
                                                            -> std::shared_ptr<platform::StreamSource> {
            return platform::MemoryStreamSource::make(streamContents());
        });
        return true;
    }();
    (void)registered;
}

// Seconds from play() to the item's first decoded audio (its readyToPlay), or a negative value.
double playerFirstAudio() {
    const auto start = std::chrono::steady_clock::now();
    auto item = platform::AVPlayerItem::make(platform::AVURLAsset::make("memory://bench"));
    auto player = platform::AVPlayer::make(item);
    player->play();
    platform::RunLoop::main().runUntil([&] { return item->status() != platform::AVPlayerItemStatus::Unknown; }, 10);
    const auto end = std::chrono::steady_clock::now();
    const bool ok = item->status() == platform::AVPlayerItemStatus::ReadyToPlay;
    player.reset();
    item.reset();
    platform::RunLoop::main().pump();
    return ok ? std::chrono::duration<double>(end - start).count() : -1;
}

// The first start of the process also loads GStreamer's registry and probes the audio output;
// it is reported once, as a counter, and kept out of the timed iterations.
void BM_AVPlayerPlayToFirstAudio(benchmark::State& state) {
    registerStream();
    static const double coldStart = playerFirstAudio();
    state.counters["cold_start_ms"] = coldStart * 1000;
    for (auto _ : state) {
        const double seconds = playerFirstAudio();
        if (seconds < 0) {
            state.SkipWithError("the stream did not start");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_AVPlayerPlayToFirstAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

GstPadProbeReturn firstBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
    static_cast<std::promise<void>*>(data)->set_value();
    return GST_PAD_PROBE_REMOVE;
}

// Seconds from building the pipeline to its first decoded buffer, or a negative value.
double plainFirstAudio() {
    const auto& bytes = streamContents().bytes;
    {
        const auto start = std::chrono::steady_clock::now();
        GstElement* pipeline = gst_parse_launch(
            "appsrc name=source format=bytes ! icydemux ! decodebin ! audioconvert name=convert ! audioresample ! "
            "fakesink sync=true",
            nullptr);
        GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
        GstCaps* caps = gst_caps_new_simple("application/x-icy", "metadata-interval", G_TYPE_INT, int(kMetaint), nullptr);
        gst_app_src_set_caps(GST_APP_SRC(source), caps);
        gst_caps_unref(caps);
        GstElement* convert = gst_bin_get_by_name(GST_BIN(pipeline), "convert");
        GstPad* pad = gst_element_get_static_pad(convert, "sink");
        std::promise<void> decoded;
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, firstBuffer, &decoded, nullptr);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        for (size_t offset = 0; offset < bytes.size(); offset += 8192) {
            const size_t n = std::min<size_t>(8192, bytes.size() - offset);
            gst_app_src_push_buffer(GST_APP_SRC(source), gst_buffer_new_memdup(bytes.data() + offset, n));
        }
        const bool ok = decoded.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        const auto end = std::chrono::steady_clock::now();
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pad);
        gst_object_unref(convert);
        gst_object_unref(source);
        gst_object_unref(pipeline);
        return ok ? std::chrono::duration<double>(end - start).count() : -1;
    }
}

void BM_PlainGStreamerPlayToFirstAudio(benchmark::State& state) {
    gst_init(nullptr, nullptr);
    static const double coldStart = plainFirstAudio();
    state.counters["cold_start_ms"] = coldStart * 1000;
    for (auto _ : state) {
        const double seconds = plainFirstAudio();
        if (seconds < 0) {
            state.SkipWithError("no decoded audio");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_PlainGStreamerPlayToFirstAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
