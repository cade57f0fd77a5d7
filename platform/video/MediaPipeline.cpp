/*
 * Plays or probes a video through a GStreamer pipeline that is fed bytes by hand. Data runs from a
 * byte source through Feed into appsrc and decodebin, whose pads get a video and an audio branch
 * as they appear; decoded frames reach the main thread as images. Requests run the other way:
 * appsrc's callbacks start, pause or restart the source. Streaming threads work through locked or
 * atomic state and post events to the main queue, where readiness, seeks, rate and play state are
 * handled. The first ASYNC_DONE makes the pipeline ready; seeks, rates and play requests made
 * earlier wait for it.
 */
#include "platform/video/MediaPipeline.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/core/PublishedPointer.h"
#include "platform/video/AVURLAsset.h"
#include "platform/video/ByteSource.h"
#include "platform/video/VideoErrors.h"

namespace platform::video {
namespace {

constexpr const char* kGStreamerDomain = "org.gstreamer";

// The initialisation runs once per process and its failure text is kept, so later calls report the
// same error without trying again.
std::optional<Error> initializeGStreamer() {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            failure = error ? error->message : "GStreamer could not be initialised";
            if (error) g_error_free(error);
        }
    });
    if (!failure.empty()) return Error::withDescription(kGStreamerDomain, 1, failure);
    return std::nullopt;
}

bool silentOutput() {
    const char* setting = std::getenv("SONVALE_AUDIO_OUTPUT");
    return setting && std::strcmp(setting, "silent") == 0;
}

// Runs `block` on the main queue while `alive` is.
void onMain(const std::weak_ptr<void>& alive, std::function<void()> block) {
    // The token is tested when the block runs, not when it is posted: a pipeline destroyed in
    // between turns the block into nothing.
    DispatchQueue::main()->async([alive, block = std::move(block)] {
        if (auto keep = alive.lock()) block();
    });
}

}  // namespace

// The bytes' way from the source into appsrc; shared with the source's threads.
class Feed : public ByteSourceClient {
public:
    // Takes a reference of its own, because a source's thread may still hold the feed and push
    // after the pipeline has let go of appsrc.
    explicit Feed(GstElement* source) : appsrc_(GST_APP_SRC(gst_object_ref(source))) {}
    ~Feed() override { gst_object_unref(appsrc_); }

    // The source and both handlers are read without the lock and called without a null check, so
    // they must be set before appsrc's callbacks are installed and the pipeline starts.
    void setSource(std::shared_ptr<ByteSource> source) { source_ = std::move(source); }
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }
    void setErrorHandler(std::function<void(const Error&)> handler) { failed_ = std::move(handler); }

    // On appsrc's streaming thread.
    void wantsData() {
        std::optional<uint64_t> start;
        uint64_t generation = 0;
        bool starvedNow = false;
        {
            std::lock_guard lock(mutex_);
            // Starts as true, so appsrc's first request opens the read at byte 0. After a seek it
            // opens the read at the new offset, and at other times a request merely resumes the
            // source.
            if (pendingRead_) {
                start = readStart_;
                generation = generation_;
                pendingRead_ = false;
            } else if (!complete_ && gst_app_src_get_current_level_bytes(appsrc_) == 0 && !starved_) {
                starved_ = starvedNow = true;
            }
            full_ = false;
        }
        // Called with mutex_ released, as the source takes a mutex of its own and its reports come
        // back into this class.
        if (start) source_->read(*start, generation);
        else source_->resume();
        if (starvedNow) changed_();
    }
    // Called from inside gst_app_src_push_buffer, where mutex_ is held.
    void hasEnoughData() {
        // The pushing thread already holds mutex_, and locking it again here would deadlock. That
        // is why full_ is atomic and why nothing called from here may take mutex_.
        full_ = true;
        source_->suspend();
        changed_();
    }
    // A new read at `offset` starts once appsrc has flushed and wants data.
    void seekTo(uint64_t offset) {
        std::lock_guard lock(mutex_);
        // From here on, reports of the earlier read carry an old number and are dropped. If
        // generation 1 was reading when a seek came, its late chunks no longer match 2 and never
        // reach the queue.
        ++generation_;
        readStart_ = offset;
        received_ = 0;
        complete_ = false;
        pendingRead_ = true;
    }

    void byteSourceDidLearnLength(uint64_t generation, std::optional<uint64_t> length) override {
        std::lock_guard lock(mutex_);
        if (generation != generation_ || !length) return;
        // appsrc is told the size once; later reads of the same resource only refresh the stored
        // length.
        if (!length_) g_object_set(appsrc_, "size", static_cast<gint64>(*length), nullptr);
        length_ = length;
    }
    void byteSourceDidReceive(uint64_t generation, const uint8_t* data, size_t size) override {
        {
            std::lock_guard lock(mutex_);
            if (generation != generation_) return;
            // received_ counts from the start of the current read and goes back to 0 on a seek,
            // while transferred_ keeps the sum over all reads.
            received_ += size;
            transferred_ += size;
            starved_ = false;
            // Pushed under the lock, so that no seek can slip in between the generation check and
            // the push and get old bytes into the new position. The data is copied, as the
            // caller's block lives only for this call; appsrc takes over the buffer.
            gst_app_src_push_buffer(appsrc_, gst_buffer_new_memdup(data, size));
        }
        changed_();
    }
    void byteSourceDidFinish(uint64_t generation, const std::optional<Error>& error) override {
        {
            std::lock_guard lock(mutex_);
            if (generation != generation_) return;
            // On an error complete_ stays false and appsrc gets no end of stream, so a broken
            // download does not pass for the end of the video.
            if (!error) {
                complete_ = true;
                starved_ = false;
                gst_app_src_end_of_stream(appsrc_);
            }
        }
        if (error) failed_(*error);
        else changed_();
    }

    MediaPipeline::Buffering buffering() const {
        std::lock_guard lock(mutex_);
        // Measured at the moment of the call, unlike starved_, which is set when appsrc asks for
        // data and finds its queue empty.
        const bool drained = !complete_ && gst_app_src_get_current_level_bytes(appsrc_) == 0;
        return {readStart_, received_, transferred_, length_, complete_, full_.load(), starved_, drained};
    }

private:
    GstAppSrc* appsrc_;
    std::shared_ptr<ByteSource> source_;
    std::function<void()> changed_;
    std::function<void(const Error&)> failed_;
    mutable std::mutex mutex_;
    uint64_t generation_ = 1;     // guarded by mutex_
    uint64_t readStart_ = 0;      // guarded by mutex_
    uint64_t received_ = 0;       // guarded by mutex_
    uint64_t transferred_ = 0;    // guarded by mutex_
    std::optional<uint64_t> length_;  // guarded by mutex_
    bool pendingRead_ = true;     // guarded by mutex_
    bool complete_ = false;       // guarded by mutex_
    std::atomic<bool> full_{false};
    bool starved_ = false;        // guarded by mutex_
};

struct MediaPipeline::Impl : std::enable_shared_from_this<MediaPipeline::Impl> {
    Purpose purpose = Purpose::Playback;
    Events events;
    GstElement* pipeline = nullptr;
    GstElement* appsrc = nullptr;
    GstElement* volume = nullptr;  // guarded by branchMutex until ready
    GstElement* videoSink = nullptr;  // guarded by branchMutex until ready
    GSource* busWatch = nullptr;
    std::shared_ptr<Feed> feed;
    std::shared_ptr<ByteSource> source;
    // Stands for the life of the pipeline: blocks posted to the main queue hold it weakly, and the
    // destructor resets it first.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    // The destructor resets `alive` on the main thread while streaming threads may still copy it.
    std::mutex aliveMutex;
    std::weak_ptr<void> aliveToken() {
        std::lock_guard lock(aliveMutex);
        return alive;
    }

    std::mutex branchMutex;
    bool hasVideo = false, hasAudio = false;  // guarded by branchMutex

    std::mutex frameMutex;
    std::shared_ptr<const CGImage> pendingFrame;  // guarded by frameMutex
    bool frameScheduled = false;                  // guarded by frameMutex
    std::atomic<bool> changeScheduled{false};
    std::atomic<uint64_t> dropped{0};
    // The user data of every callback that runs on GStreamer's threads.
    PublishedPointer<Impl> published;

    bool ready = false;
    bool failed = false;
    bool wantsToPlay = false;
    double volumeLevel = 1;   // guarded by branchMutex
    bool mutedState = false;  // guarded by branchMutex
    std::optional<double> seekTarget;               // a seek asked for or in progress
    bool seekIssued = false;
    std::function<void(bool)> seekCompletion;
    double rate = 1, appliedRate = 1;

    // Only the first error is reported. A seek in progress hears that it failed before the error
    // handler runs.
    void fail(const Error& error) {
        if (failed) return;
        failed = true;
        finishSeek(false);
        if (events.error) {
            // The handler is called through a copy, because it may destroy the pipeline and with
            // it the events it is stored in.
            auto handler = events.error;
            handler(error);
        }
    }

    void finishSeek(bool finished) {
        // The seek's state is cleared before the completion runs, so a completion that starts
        // another seek doesn't have its new target wiped.
        seekTarget.reset();
        seekIssued = false;
        if (auto completion = std::move(seekCompletion)) {
            // A moved-from std::function has an unspecified value, so it is emptied explicitly.
            seekCompletion = nullptr;
            completion(finished);
        }
    }

    void issueSeek() {
        // Without readiness the target just stays stored; the first ASYNC_DONE calls this again.
        if (!ready || !seekTarget || seekIssued) return;
        seekIssued = true;
        gint64 duration = 0;
        // The target is held between 0 and the duration if that is known: in a video of 60 s, -5
        // becomes 0 and 100 becomes 60.
        double target = std::max(0.0, *seekTarget);
        if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration > 0)
            target = std::min(target, static_cast<double>(duration) / GST_SECOND);
        // GStreamer counts in nanoseconds, so 2.5 s becomes 2500000000. A refused seek brings no
        // ASYNC_DONE, so it is ended here.
        if (!seekWithRate(static_cast<gint64>(target * GST_SECOND))) finishSeek(false);
    }

    // Every seek carries the rate: a segment without it plays at normal speed.
    bool seekWithRate(gint64 position) {
        // Remembers what the segment was asked to play at, so applyRate can tell whether another
        // seek is needed.
        appliedRate = rate;
        return gst_element_seek(pipeline, rate, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                                position, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
    }

    // A rate change while no seek is waiting moves the segment at the current position.
    void applyRate() {
        // A waiting seek will carry the rate itself. If the rate changes from 1 to 2 after a seek
        // was issued, appliedRate is still 1 when that seek ends, and the call after it applies
        // the 2.
        if (!ready || failed || seekTarget || rate == appliedRate) return;
        gint64 position = 0;
        if (!gst_element_query_position(pipeline, GST_FORMAT_TIME, &position) || position < 0) position = 0;
        // seekTarget stays empty here, so the ASYNC_DONE that this seek causes completes no one's
        // seek.
        seekWithRate(position);
    }

    void applyState() {
        if (failed) return;
        // Until the pipeline is ready it is kept in PAUSED, where it prerolls; an early play is
        // only remembered and takes effect with the first ASYNC_DONE.
        gst_element_set_state(pipeline, wantsToPlay && ready ? GST_STATE_PLAYING : GST_STATE_PAUSED);
    }

    Info gatherInfo() {
        Info info;
        gint64 duration = -1;
        info.duration = gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration >= 0
                            ? static_cast<double>(duration) / GST_SECOND
                            : std::numeric_limits<double>::quiet_NaN();
        // The feed's mutex is taken further down while this one is held, so code that holds the
        // feed's mutex must not go on to lock branchMutex.
        std::lock_guard lock(branchMutex);
        info.hasAudio = hasAudio;
        info.hasVideo = hasVideo;
        if (videoSink) {
            GstPad* pad = gst_element_get_static_pad(videoSink, "sink");
            if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
                GstVideoInfo video;
                if (gst_video_info_from_caps(&video, caps)) {
                    info.width = GST_VIDEO_INFO_WIDTH(&video);
                    info.height = GST_VIDEO_INFO_HEIGHT(&video);
                    // The rate is a fraction, such as 30000/1001 for 29.97 frames a second; a zero
                    // denominator would make the division meaningless.
                    if (GST_VIDEO_INFO_FPS_D(&video) > 0)
                        info.frameRate = static_cast<double>(GST_VIDEO_INFO_FPS_N(&video)) / GST_VIDEO_INFO_FPS_D(&video);
                }
                gst_caps_unref(caps);
            }
            gst_object_unref(pad);
        }
        const auto bytes = feed->buffering().length;
        // An average in bits per second over the whole resource, sound and container included:
        // 7500000 bytes in 60 s give 1000000.
        if (bytes && std::isfinite(info.duration) && info.duration > 0) info.dataRate = *bytes * 8.0 / info.duration;
        return info;
    }

    // On the main thread.
    void handle(GstMessage* message) {
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ASYNC_DONE: {
                if (!ready) {
                    // Set before the handler runs, so that a seek made inside it is issued at once
                    // instead of waiting for a message that has already come.
                    ready = true;
                    applyState();
                    const Info info = gatherInfo();
                    // The handler may destroy the pipeline, and this object with it. The weak copy
                    // on the stack outlives both and shows whether members may still be touched.
                    std::weak_ptr<void> guard = alive;
                    if (events.ready) {
                        auto handler = events.ready;
                        handler(info);
                    }
                    if (guard.expired()) return;
                    // Carries out a seek asked for before readiness; the rate is looked at
                    // afterwards, since a seek just issued has already taken it along.
                    issueSeek();
                    applyRate();
                } else if (seekIssued) {
                    finishSeek(true);
                    issueSeek();
                    applyRate();
                }
                break;
            }
            case GST_MESSAGE_EOS:
                if (events.endOfStream) {
                    auto handler = events.endOfStream;
                    handler();
                }
                break;
            case GST_MESSAGE_ERROR: {
                GError* error = nullptr;
                gchar* debug = nullptr;
                gst_message_parse_error(message, &error, &debug);
                const Error cause = Error::withDescription(kGStreamerDomain, error ? error->code : 0,
                                                           error ? error->message : "pipeline error");
                if (error) g_error_free(error);
                g_free(debug);
                // An error before the first preroll is taken as an unreadable format, a later one
                // as a failure to decode.
                fail(videoError(ready ? AVErrorDecodeFailed : AVErrorFileFormatNotRecognized,
                                ready ? "The video could not be decoded." : "The video's format is not recognised.",
                                &cause));
                break;
            }
            case GST_MESSAGE_QOS: {
                GstFormat format;
                guint64 processed = 0, droppedCount = 0;
                gst_message_parse_qos_stats(message, &format, &processed, &droppedCount);
                // Other elements post such messages too, and some count in other units; only the
                // video sink's count of buffers is taken. It is a running total, so it replaces
                // the old value instead of being added.
                if (format == GST_FORMAT_BUFFERS && GST_MESSAGE_SRC(message) == GST_OBJECT(videoSink))
                    dropped = droppedCount;
                break;
            }
            default:
                break;
        }
    }

    static gboolean onBusMessage(GstBus*, GstMessage* message, gpointer data) {
        static_cast<Impl*>(data)->handle(message);
        return G_SOURCE_CONTINUE;
    }

    // On a streaming thread: keeps the newest frame and wakes the main thread once for it.
    static GstFlowReturn onSample(GstAppSink* sink, bool preroll, gpointer data) {
        Impl* self = PublishedPointer<Impl>::from(data);
        // A preroll sample is the frame shown while paused, at the start or after a seek. A null
        // sample means that the sink has stopped or reached its end.
        GstSample* sample = preroll ? gst_app_sink_pull_preroll(sink) : gst_app_sink_pull_sample(sink);
        if (!sample) return GST_FLOW_EOS;
        std::shared_ptr<const CGImage> image;
        GstVideoInfo video;
        GstCaps* caps = gst_sample_get_caps(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstVideoFrame frame;
        if (caps && buffer && gst_video_info_from_caps(&video, caps) && gst_video_frame_map(&frame, &video, buffer, GST_MAP_READ)) {
            const size_t width = GST_VIDEO_FRAME_WIDTH(&frame), height = GST_VIDEO_FRAME_HEIGHT(&frame);
            const size_t stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
            const auto* pixels = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
            std::vector<uint8_t> rgba(width * height * 4);
            // Rows may be padded in memory, so they are copied one by one. At a width of 100 and a
            // stride of 512, row 2 is read from byte 1024 and written at byte 800.
            for (size_t row = 0; row < height; ++row) std::memcpy(&rgba[row * width * 4], pixels + row * stride, width * 4);
            gst_video_frame_unmap(&frame);
            image = CGImage::make(width, height, std::move(rgba));
        }
        gst_sample_unref(sample);
        if (!image) return GST_FLOW_OK;
        bool schedule = false;
        {
            // If three frames arrive before the main thread gets its turn, the first schedules the
            // wake-up, the third is shown and the other two are released.
            std::lock_guard lock(self->frameMutex);
            self->pendingFrame = std::move(image);
            schedule = !self->frameScheduled;
            self->frameScheduled = true;
        }
        if (schedule) {
            std::weak_ptr<Impl> weak = self->shared_from_this();
            onMain(self->aliveToken(), [weak] {
                auto impl = weak.lock();
                if (!impl) return;
                std::shared_ptr<const CGImage> shown;
                {
                    std::lock_guard lock(impl->frameMutex);
                    shown = std::move(impl->pendingFrame);
                    // Cleared under the same lock that takes the frame, so a frame arriving right
                    // after this schedules a wake-up of its own and isn't left lying.
                    impl->frameScheduled = false;
                }
                if (shown && impl->events.frame) {
                    auto handler = impl->events.frame;
                    handler(shown);
                }
            });
        }
        return GST_FLOW_OK;
    }

    // Any thread: at most one wake-up of the main thread waits at a time.
    void bufferingChanged() {
        // exchange returns the old value, so of several threads arriving together just one posts
        // the block.
        if (changeScheduled.exchange(true)) return;
        std::weak_ptr<Impl> weak = shared_from_this();
        onMain(aliveToken(), [weak] {
            auto impl = weak.lock();
            if (!impl) return;
            // Cleared before the handler runs: a change during the handler then posts a new
            // wake-up and isn't lost.
            impl->changeScheduled = false;
            if (impl->events.bufferingChanged) {
                auto handler = impl->events.bufferingChanged;
                handler();
            }
        });
    }

    // On a streaming thread: the first stream of each kind gets its branch, others are dropped.
    static void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
        Impl* self = PublishedPointer<Impl>::from(data);
        GstCaps* caps = gst_pad_get_current_caps(pad);
        // A pad that has not settled on its caps yet is asked for what it could deliver.
        if (!caps) caps = gst_pad_query_caps(pad, nullptr);
        const std::string name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
        gst_caps_unref(caps);
        const bool probe = self->purpose == Purpose::Probe;
        // The branch for streams nobody needs, such as subtitles or a second sound track: it takes
        // their data and throws it away. A probe's sound goes there too, but is still noted in
        // hasAudio.
        std::string description = "fakesink sync=false";
        bool isVideo = false, isAudio = false;
        {
            std::lock_guard lock(self->branchMutex);
            // rfind with position 0 can match only at the start, which makes it a prefix test:
            // "video/x-raw" passes.
            if (name.rfind("video/", 0) == 0 && !self->hasVideo) {
                isVideo = self->hasVideo = true;
                description = std::string("queue ! videoconvert ! appsink name=frames caps=video/x-raw,format=RGBA ") +
                              (probe ? "sync=false" : "sync=true max-buffers=2");
            } else if (name.rfind("audio/", 0) == 0 && !self->hasAudio) {
                isAudio = self->hasAudio = true;
                if (!probe)
                    description = std::string("queue ! audioconvert ! audioresample ! volume name=volume ! ") +
                                  (silentOutput() ? "fakesink sync=true" : "autoaudiosink");
            }
        }
        GError* error = nullptr;
        // TRUE exposes the unlinked end of the chain as a pad of the bin, the "sink" pad linked
        // below.
        GstElement* bin = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
        if (!bin) {
            if (error) g_error_free(error);
            return;
        }
        // The parser can return a bin and still set an error for something it could recover from,
        // so the error is freed here too.
        if (error) g_error_free(error);
        if (isVideo) {
            // The lookup returns a new reference. It is kept in videoSink, and the destructor
            // releases it.
            GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "frames");
            GstAppSinkCallbacks callbacks = {};
            if (!probe) {
                callbacks.new_sample = [](GstAppSink* s, gpointer d) { return onSample(s, false, d); };
                callbacks.new_preroll = [](GstAppSink* s, gpointer d) { return onSample(s, true, d); };
            }
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &self->published, nullptr);
            std::lock_guard lock(self->branchMutex);
            self->videoSink = sink;
        }
        if (isAudio && !probe) {
            GstElement* volume = gst_bin_get_by_name(GST_BIN(bin), "volume");
            // Reading the level and publishing the element under one lock leaves no gap for
            // setVolume or setMuted: a change made before is read here, and one made after finds
            // the element.
            std::lock_guard lock(self->branchMutex);
            g_object_set(volume, "volume", self->volumeLevel, "mute", self->mutedState ? TRUE : FALSE, nullptr);
            self->volume = volume;
        }
        // Pads can be linked only once their elements share a parent, so the bin is added first.
        gst_bin_add(GST_BIN(self->pipeline), bin);
        GstPad* sinkPad = gst_element_get_static_pad(bin, "sink");
        gst_pad_link(pad, sinkPad);
        gst_object_unref(sinkPad);
        // An element added to a running pipeline starts out in the NULL state and would not pass
        // data until it is raised to the pipeline's state.
        gst_element_sync_state_with_parent(bin);
    }
};

MediaPipeline::MediaPipeline() : impl_(std::make_shared<Impl>()) {}

Result<std::unique_ptr<MediaPipeline>> MediaPipeline::make(const AVURLAsset& asset, Purpose purpose, Events events) {
    if (auto failure = initializeGStreamer()) return *failure;
    std::unique_ptr<MediaPipeline> result(new MediaPipeline());
    auto& impl = *result->impl_;
    impl.purpose = purpose;
    impl.events = std::move(events);
    impl.pipeline = gst_pipeline_new(nullptr);
    impl.appsrc = gst_element_factory_make("appsrc", nullptr);
    GstElement* decode = gst_element_factory_make("decodebin", nullptr);
    if (!impl.appsrc || !decode) {
        if (impl.appsrc) gst_object_unref(impl.appsrc);
        if (decode) gst_object_unref(decode);
        gst_object_unref(impl.pipeline);
        // Cleared because the pipeline is already released, and the destructor of the result would
        // otherwise release it again.
        impl.pipeline = nullptr;
        return videoError(AVErrorUnknown, "GStreamer lacks appsrc or decodebin.");
    }
    // The pipeline takes over the element's first reference when it is added; this one belongs to
    // impl and is given back in the destructor.
    gst_object_ref(impl.appsrc);
    // The pipeline keeps time by the machine's clock, not the sound device's: a muted video
    // sends the device no samples, and a sound server's clock then stands still, and the picture
    // and the end with it.
    GstClock* clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(impl.pipeline), clock);
    gst_object_unref(clock);
    gst_bin_add_many(GST_BIN(impl.pipeline), impl.appsrc, decode, nullptr);
    gst_element_link(impl.appsrc, decode);

    g_object_set(impl.appsrc, "format", GST_FORMAT_BYTES, "stream-type", GST_APP_STREAM_TYPE_SEEKABLE, nullptr);
    // Once this many bytes are queued appsrc calls enough_data, which suspends the source;
    // need_data later resumes it.
    gst_app_src_set_max_bytes(GST_APP_SRC(impl.appsrc), kQueueLimit);

    impl.feed = std::make_shared<Feed>(impl.appsrc);
    // impl owns the feed, so the feed's handlers refer back weakly; strong references would keep
    // both alive forever.
    std::weak_ptr<Impl> weak = result->impl_;
    impl.feed->setChangeHandler([weak] {
        if (auto self = weak.lock()) self->bufferingChanged();
    });
    std::weak_ptr<void> alive = impl.alive;
    impl.feed->setErrorHandler([weak, alive](const Error& error) {
        // The source reports on a thread of its own, while fail touches state that belongs to the
        // main thread.
        onMain(alive, [weak, error] {
            if (auto self = weak.lock()) self->fail(error);
        });
    });
    impl.source = makeByteSource(asset, impl.feed);
    if (!impl.source) return videoError(AVErrorContentIsUnavailable, "No source can read " + asset.URL().absoluteString() + ".");
    impl.feed->setSource(impl.source);

    // Published before the signal and the callbacks are connected, as they turn this pointer back
    // into the Impl.
    impl.published.publish(&impl);
    g_signal_connect(decode, "pad-added", G_CALLBACK(&Impl::onPadAdded), &impl.published);
    GstAppSrcCallbacks callbacks = {};
    callbacks.need_data = [](GstAppSrc*, guint, gpointer data) { PublishedPointer<Impl>::from(data)->feed->wantsData(); };
    callbacks.enough_data = [](GstAppSrc*, gpointer data) { PublishedPointer<Impl>::from(data)->feed->hasEnoughData(); };
    callbacks.seek_data = [](GstAppSrc*, guint64 offset, gpointer data) -> gboolean {
        PublishedPointer<Impl>::from(data)->feed->seekTo(offset);
        return TRUE;
    };
    gst_app_src_set_callbacks(GST_APP_SRC(impl.appsrc), &callbacks, &impl.published, nullptr);

    GstBus* bus = gst_element_get_bus(impl.pipeline);
    impl.busWatch = gst_bus_create_watch(bus);
    g_source_set_callback(impl.busWatch, reinterpret_cast<GSourceFunc>(&Impl::onBusMessage), &impl, nullptr);
    // Attached to the default main context, so messages are handled there and not on the threads
    // that post them.
    g_source_attach(impl.busWatch, g_main_context_default());
    gst_object_unref(bus);

    // Starts the whole chain: appsrc asks for data, the first read begins, decodebin adds its
    // pads, and the preroll ends in the ASYNC_DONE that reports readiness.
    gst_element_set_state(impl.pipeline, GST_STATE_PAUSED);
    return result;
}

MediaPipeline::~MediaPipeline() {
    auto& impl = *impl_;
    {
        // The order of the teardown matters: first the posted blocks are disarmed, then the source
        // and the bus watch are stopped, so that nothing new reaches the object while the pipeline
        // goes down.
        std::lock_guard lock(impl.aliveMutex);
        impl.alive.reset();
    }
    if (impl.source) impl.source->cancel();
    if (impl.busWatch) {
        g_source_destroy(impl.busWatch);
        g_source_unref(impl.busWatch);
    }
    if (impl.pipeline) {
        // Going to NULL stops the streaming threads, which use impl through a plain pointer. The
        // sink and volume references may be dropped only after that.
        gst_element_set_state(impl.pipeline, GST_STATE_NULL);
        {
            std::lock_guard lock(impl.branchMutex);
            if (impl.videoSink) gst_object_unref(impl.videoSink);
            if (impl.volume) gst_object_unref(impl.volume);
            impl.videoSink = impl.volume = nullptr;
        }
        gst_object_unref(impl.appsrc);
        gst_object_unref(impl.pipeline);
    }
    // A seek still waiting hears that it did not finish.
    if (auto completion = std::move(impl.seekCompletion)) completion(false);
}

void MediaPipeline::play() {
    impl_->wantsToPlay = true;
    impl_->applyState();
}

void MediaPipeline::pause() {
    impl_->wantsToPlay = false;
    impl_->applyState();
}

void MediaPipeline::seek(double seconds, std::function<void(bool)> completion) {
    auto& impl = *impl_;
    if (impl.failed) {
        if (completion) completion(false);
        return;
    }
    // A newer seek replaces the waiting one, whose completion hears false before the new target is
    // stored.
    if (auto previous = std::move(impl.seekCompletion)) {
        impl.seekCompletion = nullptr;
        previous(false);
    }
    impl.seekTarget = seconds;
    impl.seekCompletion = std::move(completion);
    // A seek may be in flight already; clearing the flag lets issueSeek send the new target at
    // once.
    impl.seekIssued = false;
    impl.issueSeek();
}

double MediaPipeline::position() const {
    // During a seek the target counts as the position, so the reported time doesn't jump back to
    // the old place until the seek is done.
    if (impl_->seekTarget) return *impl_->seekTarget;
    gint64 position = 0;
    // Before readiness the position is unknown and reported as NaN; afterwards a query without a
    // usable answer counts as 0.
    if (!impl_->ready || !gst_element_query_position(impl_->pipeline, GST_FORMAT_TIME, &position) || position < 0)
        return impl_->ready ? 0 : std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(position) / GST_SECOND;
}

void MediaPipeline::setRate(double rate) {
    // Zero, negative and non-finite rates are ignored and the old rate stays; stopping is the job
    // of pause.
    if (!std::isfinite(rate) || rate <= 0) return;
    impl_->rate = rate;
    impl_->applyRate();
}

void MediaPipeline::setVolume(double volume) {
    std::lock_guard lock(impl_->branchMutex);
    // Stored even when there is no sound branch yet; onPadAdded applies the stored level when it
    // builds one.
    impl_->volumeLevel = volume;
    if (impl_->volume) g_object_set(impl_->volume, "volume", volume, nullptr);
}

void MediaPipeline::setMuted(bool muted) {
    std::lock_guard lock(impl_->branchMutex);
    impl_->mutedState = muted;
    if (impl_->volume) g_object_set(impl_->volume, "mute", muted ? TRUE : FALSE, nullptr);
}

MediaPipeline::Buffering MediaPipeline::buffering() const { return impl_->feed->buffering(); }

uint64_t MediaPipeline::droppedFrames() const { return impl_->dropped; }

}  // namespace platform::video
