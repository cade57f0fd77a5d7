#pragma once
// The GStreamer pipeline behind one video item:
//   appsrc (seekable, fed by a ByteSource) → decodebin → video: videoconvert → appsink (RGBA)
//                                                      → audio: audioconvert → audioresample → volume → sink
// The audio goes to the machine's output (as the radio's does), or to a clock-synchronised fake
// sink when SONVALE_AUDIO_OUTPUT is "silent"; either way the pipeline keeps GStreamer's system
// clock, never the output's. A probe pipeline (an asset loading its keys)
// sends nothing anywhere and shows no frames.
//
// The demuxer reads where it wants: appsrc asks for an offset, and the pipeline starts a read
// of the source there when appsrc next wants data (after it has flushed what it held), so that
// no byte of the new read is flushed away. appsrc holding kQueueLimit bytes suspends the
// source; wanting data resumes it.
//
// Contract: main thread only, except that frames and buffering changes are gathered on
// GStreamer's threads and handed to the main thread. Events run on the main thread, never after
// the pipeline is destroyed; a handler may destroy the pipeline.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/ui/animation/CGImage.h"

namespace platform::video {

class AVURLAsset;

class MediaPipeline {
public:
    enum class Purpose { Playback, Probe };

    struct Info {
        double duration = 0;  // seconds; NaN when the stream does not say
        int width = 0, height = 0;
        double frameRate = 0;
        bool hasVideo = false, hasAudio = false;
        // Bits per second of the whole resource, when its length and duration are known.
        double dataRate = 0;
    };

    struct Buffering {
        uint64_t readStart = 0;      // first byte of the current read
        uint64_t received = 0;       // bytes of the current read
        uint64_t transferred = 0;    // bytes of every read
        std::optional<uint64_t> length;
        bool complete = false;       // the current read reached the end of the resource
        bool full = false;           // appsrc holds as much as it takes
        bool starved = false;        // appsrc ran empty while the read goes on
        bool drained = false;        // appsrc holds nothing now while the read goes on
    };

    struct Events {
        std::function<void(const Info&)> ready;  // prerolled for the first time
        std::function<void(std::shared_ptr<const CGImage>)> frame;
        std::function<void()> bufferingChanged;
        std::function<void()> endOfStream;
        std::function<void(const Error&)> error;  // once; nothing follows
    };

    // Bytes appsrc holds before the source is suspended.
    static constexpr uint64_t kQueueLimit = 4 * 1024 * 1024;

    static Result<std::unique_ptr<MediaPipeline>> make(const AVURLAsset& asset, Purpose purpose, Events events);
    ~MediaPipeline();
    MediaPipeline(const MediaPipeline&) = delete;
    MediaPipeline& operator=(const MediaPipeline&) = delete;

    void play();
    void pause();
    // An accurate seek; `completion` gets true when the pipeline shows that time, false when a
    // later seek or the pipeline's end replaced it. Seeks before the pipeline is ready wait.
    void seek(double seconds, std::function<void(bool finished)> completion);
    // Seconds; the target of a seek in progress; NaN while unknown.
    double position() const;
    // Playing speed (positive); applied by a flushing seek at the current position once ready.
    void setRate(double rate);
    void setVolume(double volume);
    void setMuted(bool muted);
    Buffering buffering() const;
    uint64_t droppedFrames() const;

private:
    MediaPipeline();
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform::video
