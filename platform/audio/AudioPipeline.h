#pragma once
// The GStreamer pipeline behind one player item:
//   appsrc → [icydemux] → decodebin → audioconvert → audioresample → sink
// with caps "application/x-icy, metadata-interval=N" on appsrc when the stream interleaves ICY
// metadata, and the machine's audio output as the sink, or a clock-synchronised fakesink when
// there is none or when silence is asked for (environment SONVALE_AUDIO_OUTPUT=silent).
//
// Contract:
//  - push(), endOfStream() and queuedBytes() may be called from any thread; everything else on
//    the main thread.
//  - Events are delivered on the main thread (GStreamer's bus is watched on the main run loop,
//    GLib's default context), never after the pipeline is destroyed.
//  - The pipeline starts paused: it buffers and decodes up to the first audio ("preroll");
//    play() lets it run. A title is reported each time the demuxer sees one, repeats included.
//  - Asked to play, it renders only while it has input in hand: it waits for kStartSeconds of
//    stream at the start and, when the input runs dry while it plays, it pauses (stalled) once
//    the output is down to its last quarter second, and waits for kResumeSeconds before it plays
//    on (playing again). The output runs up to a second ahead of what the sound server plays.
//    An output that ran on without input would play silence, and then take every later sample
//    as too late and drop it: the sound server's stream stays open and silent for good. The end of the input also lets it
//    play, so that what is left plays out.
//  - The input holds every pushed byte until it is played, and tells the queue handler when it
//    holds kQueueLimit bytes or more (full) and again once playing has drained it to a quarter
//    less (not full), so that the feeder can pause. Calls alternate, starting with full; they
//    come from the thread inside push() or from a GStreamer thread, one at a time, never after
//    the pipeline is destroyed. The handler must not block and must not call push().

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Error.h"

namespace platform {

class AudioPipeline {
public:
    struct Events {
        std::function<void()> firstAudio;        // the first decoded audio reached the sink
        std::function<void()> playing;           // the pipeline is rendering
        std::function<void()> stalled;           // it stopped rendering: its input ran dry
        std::function<void(const std::string&)> title;
        std::function<void()> endOfStream;       // every pushed byte has been played
        std::function<void(const Error&)> error; // decoding or output failed
    };

    enum class Output { Automatic, Silent };

    // metadataInterval 0: the bytes are plain audio. Returns an error when GStreamer lacks an
    // element the pipeline needs.
    static Result<std::unique_ptr<AudioPipeline>> make(size_t metadataInterval, Events events);
    ~AudioPipeline();
    AudioPipeline(const AudioPipeline&) = delete;
    AudioPipeline& operator=(const AudioPipeline&) = delete;

    // About 16 s of a 128 kbit/s stream: enough to ride out a slow network, small in memory.
    static constexpr size_t kQueueLimit = 256 * 1024;
    // Stream in hand before rendering starts, and before it goes on after the input ran dry
    // (more then, as that network has just shown it can stall), at the stream's bit rate once
    // the decoder has named it, else at 128 kbit/s.
    static constexpr double kStartSeconds = 0.5;
    static constexpr double kResumeSeconds = 1.0;

    // Set before the first push().
    void setQueueHandler(std::function<void(bool full)> handler);

    void push(const uint8_t* data, size_t size);
    void endOfStream();
    // Bytes pushed and not yet taken in by the decoder.
    size_t queuedBytes() const;

    // What the owner asks for; whether it renders also depends on the input (see above).
    void play();
    void pause();

    // The sink actually used.
    Output output() const;

    // Silent when SONVALE_AUDIO_OUTPUT is "silent", else Automatic.
    static Output preferredOutput();

    // Starts GStreamer, finds the machine's output and loads the plugins a pipeline is made of,
    // on a background thread, so that the first pipeline need not wait for them. Any thread;
    // the work is done once, and not at all when silence is asked for.
    static void prepare();

private:
    AudioPipeline();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
