#include "platform/audio/AudioPipeline.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/DispatchQueue.h"
#include "platform/core/PublishedPointer.h"

namespace platform {
namespace {

constexpr const char* kFirstAudioMessage = "sonvale-first-audio";
constexpr const char* kInputRanDryMessage = "sonvale-input-ran-dry";
constexpr unsigned kAssumedBitrate = 128000;
// 64 ms of a 128 kbit/s stream.
constexpr size_t kInputBufferSize = 1024;
// How far the output may run ahead of what the sound server plays. At the default 200 ms, a moment
// in which a busy machine gave neither this process nor the server a turn broke the sound.
constexpr gint64 kOutputBufferMicroseconds = 1000000;
// Sound left in the output when the input has run dry and the output is paused, so that it
// pauses before it runs out.
constexpr GstClockTime kOutputMargin = 250 * GST_MSECOND;
constexpr const char* kErrorDomain = "org.gstreamer";

Result<bool> initializeGStreamer() {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            failure = error ? error->message : "GStreamer could not be initialised";
            if (error) g_error_free(error);
        }
    });
    if (!failure.empty()) return Error::withDescription(kErrorDomain, 1, failure);
    return true;
}

// The element factory of the machine's audio output, as autoaudiosink finds it; empty when it
// finds none and falls back to a fake sink of its own (we prefer our clock-synchronised one
// then). Probed once: each pipeline then makes that sink itself, without autoaudiosink opening
// and closing a connection to the sound server again to find it.
const std::string& machineAudioOutput() {
    static const std::string output = [] {
        std::string name;
        GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
        if (!sink) return name;
        gst_object_ref_sink(sink);
        if (gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE && GST_IS_BIN(sink)) {
            GstIterator* it = gst_bin_iterate_elements(GST_BIN(sink));
            GValue item = G_VALUE_INIT;
            while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
                auto* child = GST_ELEMENT(g_value_get_object(&item));
                if (GstElementFactory* factory = gst_element_get_factory(child)) name = GST_OBJECT_NAME(factory);
                g_value_reset(&item);
            }
            g_value_unset(&item);
            gst_iterator_free(it);
        }
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
        return name == "fakesink" ? std::string() : name;
    }();
    return output;
}

// Whether the pipeline plays follows from what its owner asks for and from whether it has input
// in hand, both set from any thread. Shared with the state changes it schedules, which may run
// once the pipeline is being destroyed (closed then).
struct Rendering {
    std::mutex mutex;
    bool wantsToPlay = false;     // guarded by mutex
    bool waitingForInput = true;  // guarded by mutex
    bool closed = false;          // guarded by mutex

    // The state is set under the lock, so that calls from two threads cannot leave a stale one,
    // and none is set once closed. No streaming thread waits for this lock while a state change
    // waits for that thread.
    void apply(GstElement* pipeline) {
        std::lock_guard lock(mutex);
        if (closed) return;
        gst_element_set_state(pipeline, wantsToPlay && !waitingForInput ? GST_STATE_PLAYING : GST_STATE_PAUSED);
    }

    // From a streaming thread, where the pipeline's state must not be changed: on a thread of
    // GStreamer's, without waiting for the main thread, which may be busy as playback starts.
    // The call, and its release, run on a thread of GStreamer's pool.
    static void applySoon(GstElement* pipeline, const std::shared_ptr<Rendering>& rendering) {
        using Call = PublishedPointer<std::shared_ptr<Rendering>>;
        auto* call = new Call();
        call->publish(new std::shared_ptr<Rendering>(rendering));
        gst_element_call_async(
            pipeline, [](GstElement* element, gpointer data) { (*Call::from(data))->apply(element); }, call,
            [](gpointer data) {
                auto* call = static_cast<Call*>(data);
                delete call->get();
                delete call;
            });
    }
};

}  // namespace

struct AudioPipeline::Impl {
    GstElement* pipeline = nullptr;
    GstElement* source = nullptr;
    GSource* busWatch = nullptr;
    Events events;
    Output output = Output::Silent;
    std::atomic<bool> firstAudioSeen{false};
    bool ended = false;
    std::shared_ptr<Rendering> rendering = std::make_shared<Rendering>();
    // Bits per second, as the decoder names them.
    std::atomic<unsigned> bitrate{kAssumedBitrate};

    std::mutex queueMutex;
    std::function<void(bool)> queueHandler;  // guarded by queueMutex
    bool queueFull = false;                  // guarded by queueMutex
    bool waitingForInput = true;             // guarded by queueMutex, copied to rendering
    bool ranDry = false;                     // guarded by queueMutex
    bool inputEnded = false;                 // guarded by queueMutex

    std::mutex titleMutex;
    std::optional<std::string> passedTitle;  // guarded by titleMutex

    // The user data of every callback that runs on GStreamer's threads.
    PublishedPointer<Impl> published;

    // What the output holds: the end of the last buffer that reached the sink, against the
    // position it plays at.
    GstElement* sink = nullptr;
    std::atomic<GstClockTime> sinkInputEnd{GST_CLOCK_TIME_NONE};
    // A look at the input again once the output is down to its margin. The clock calls back on
    // a thread of its own, through a holder that the pipeline empties as it goes.
    struct RecheckTarget {
        std::mutex mutex;
        Impl* impl = nullptr;  // guarded by mutex
    };
    std::shared_ptr<RecheckTarget> recheckTarget = std::make_shared<RecheckTarget>();
    GstClockID recheck = nullptr;  // guarded by queueMutex

    // On the posting thread. The sink posts the stream's tags again every second, as the decoder's
    // bitrate figures change, its title among them: only a new title is worth waking the main
    // thread for, and tags without one are of no use to it.
    static GstBusSyncReply onSyncMessage(GstBus*, GstMessage* message, gpointer data) {
        if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_TAG) return GST_BUS_PASS;
        Impl* self = PublishedPointer<Impl>::from(data);
        GstTagList* tags = nullptr;
        gst_message_parse_tag(message, &tags);
        guint bitrate = 0;
        if ((gst_tag_list_get_uint(tags, GST_TAG_NOMINAL_BITRATE, &bitrate) ||
             gst_tag_list_get_uint(tags, GST_TAG_BITRATE, &bitrate)) &&
            bitrate > 0)
            self->bitrate = bitrate;
        gchar* title = nullptr;
        const bool hasTitle = gst_tag_list_get_string(tags, GST_TAG_TITLE, &title);
        gst_tag_list_unref(tags);
        if (!hasTitle) return GST_BUS_DROP;
        std::string text = title ? title : "";
        g_free(title);
        std::lock_guard lock(self->titleMutex);
        if (self->passedTitle == text) return GST_BUS_DROP;
        self->passedTitle = std::move(text);
        return GST_BUS_PASS;
    }

    // appsrc asks for data on its streaming thread while the queue is under its "min-percent".
    static void onNeedData(GstAppSrc*, guint, gpointer data) { PublishedPointer<Impl>::from(data)->checkQueue(); }

    // Reads the level under the lock, so that a late call from one thread cannot undo what a
    // call from the other has just seen.
    void checkQueue() {
        std::lock_guard lock(queueMutex);
        const guint64 level = gst_app_src_get_current_level_bytes(GST_APP_SRC(source));
        checkInput(level);
        const bool full = queueFull ? level > kQueueLimit * 3 / 4 : level >= kQueueLimit;
        if (full == queueFull) return;
        queueFull = full;
        if (queueHandler) queueHandler(full);
    }

    // With queueMutex held. appsrc asks for data with nothing left once the decoder has taken
    // its last buffer: what is still downstream is that buffer and the output's own buffer. The
    // input has run dry once the output is down to its margin; until then it is looked at again
    // when it will be, unless the owner holds the pipeline paused (play() looks again).
    void checkInput(guint64 level) {
        if (waitingForInput) {
            if (!inputEnded && level < bytesFor(ranDry ? kResumeSeconds : kStartSeconds)) return;
            setWaitingForInput(false);
        } else if (level == 0 && !inputEnded) {
            const GstClockTime left = outputLeft();
            if (left > kOutputMargin) {
                if (wantsToPlay()) scheduleRecheck(left - kOutputMargin);
                return;
            }
            ranDry = true;
            setWaitingForInput(true);
            gst_element_post_message(pipeline, gst_message_new_application(
                                                   GST_OBJECT(pipeline), gst_structure_new_empty(kInputRanDryMessage)));
        }
    }

    // The sound the output holds beyond what it plays now; 0 when it cannot tell.
    GstClockTime outputLeft() const {
        const GstClockTime end = sinkInputEnd.load();
        gint64 position = 0;
        if (!GST_CLOCK_TIME_IS_VALID(end) || !gst_element_query_position(sink, GST_FORMAT_TIME, &position) ||
            position < 0 || static_cast<GstClockTime>(position) >= end)
            return 0;
        return end - static_cast<GstClockTime>(position);
    }

    // With queueMutex held; one look at a time.
    void scheduleRecheck(GstClockTime delay) {
        if (recheck) return;
        GstClock* clock = gst_system_clock_obtain();
        recheck = gst_clock_new_single_shot_id(clock, gst_clock_get_time(clock) + delay);
        gst_object_unref(clock);
        gst_clock_id_wait_async(
            recheck,
            [](GstClock*, GstClockTime, GstClockID, gpointer data) -> gboolean {
                auto& target = *static_cast<std::shared_ptr<RecheckTarget>*>(data);
                std::lock_guard lock(target->mutex);
                if (target->impl) target->impl->onRecheck();
                return TRUE;
            },
            new std::shared_ptr<RecheckTarget>(recheckTarget),
            [](gpointer data) { delete static_cast<std::shared_ptr<RecheckTarget>*>(data); });
    }

    void onRecheck() {
        {
            std::lock_guard lock(queueMutex);
            if (recheck) gst_clock_id_unref(recheck);
            recheck = nullptr;
        }
        checkQueue();
    }

    // On the sink's streaming thread.
    static GstPadProbeReturn onSinkBuffer(GstPad*, GstPadProbeInfo* info, gpointer data) {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (GST_BUFFER_PTS_IS_VALID(buffer) && GST_BUFFER_DURATION_IS_VALID(buffer))
            PublishedPointer<Impl>::from(data)->sinkInputEnd = GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer);
        return GST_PAD_PROBE_OK;
    }

    // With queueMutex held.
    void setWaitingForInput(bool waiting) {
        waitingForInput = waiting;
        {
            std::lock_guard lock(rendering->mutex);
            rendering->waitingForInput = waiting;
        }
        Rendering::applySoon(pipeline, rendering);
    }

    bool wantsToPlay() const {
        std::lock_guard lock(rendering->mutex);
        return rendering->wantsToPlay;
    }

    // On the main thread.
    void setWantsToPlay(bool play) {
        {
            std::lock_guard lock(rendering->mutex);
            rendering->wantsToPlay = play;
        }
        rendering->apply(pipeline);
    }

    // Never more than the feeder is let to queue, so that the wait always ends.
    guint64 bytesFor(double seconds) const {
        const double bytes = seconds * bitrate.load() / 8;
        return static_cast<guint64>(std::min(bytes, static_cast<double>(kQueueLimit / 2)));
    }


    static gboolean onBusMessage(GstBus*, GstMessage* message, gpointer data) {
        static_cast<Impl*>(data)->handle(message);
        return G_SOURCE_CONTINUE;
    }

    static GstPadProbeReturn onFirstBuffer(GstPad* pad, GstPadProbeInfo*, gpointer data) {
        Impl* self = PublishedPointer<Impl>::from(data);
        if (self->firstAudioSeen.exchange(true)) return GST_PAD_PROBE_REMOVE;
        GstObject* parent = gst_pad_get_parent(pad);
        gst_element_post_message(GST_ELEMENT(parent),
                                 gst_message_new_application(parent, gst_structure_new_empty(kFirstAudioMessage)));
        gst_object_unref(parent);
        return GST_PAD_PROBE_REMOVE;
    }

    // Runs a handler from a copy: the handler may destroy the pipeline, and with it `events`.
    template <typename... Args>
    static void notify(const std::function<void(Args...)>& handler, Args... args) {
        if (!handler) return;
        auto copy = handler;
        copy(args...);
    }

    // On the main thread; a handler may destroy the pipeline, so nothing is touched after one runs.
    void handle(GstMessage* message) {
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_APPLICATION:
                if (gst_message_has_name(message, kFirstAudioMessage)) {
                    notify(events.firstAudio);
                } else if (gst_message_has_name(message, kInputRanDryMessage) && wantsToPlay()) {
                    notify(events.stalled);
                }
                break;
            case GST_MESSAGE_STATE_CHANGED: {
                if (GST_MESSAGE_SRC(message) != GST_OBJECT(pipeline)) break;
                GstState oldState, newState;
                gst_message_parse_state_changed(message, &oldState, &newState, nullptr);
                if (newState == GST_STATE_PLAYING && oldState != GST_STATE_PLAYING) notify(events.playing);
                break;
            }
            case GST_MESSAGE_TAG: {
                GstTagList* tags = nullptr;
                gst_message_parse_tag(message, &tags);
                gchar* title = nullptr;
                const bool hasTitle = gst_tag_list_get_string(tags, GST_TAG_TITLE, &title);
                gst_tag_list_unref(tags);
                if (hasTitle) {
                    std::string text = title ? title : "";
                    g_free(title);
                    notify<const std::string&>(events.title, text);
                }
                break;
            }
            case GST_MESSAGE_EOS:
                if (!ended) {
                    ended = true;
                    notify(events.endOfStream);
                }
                break;
            case GST_MESSAGE_ERROR: {
                GError* error = nullptr;
                gchar* debug = nullptr;
                gst_message_parse_error(message, &error, &debug);
                Error failure = Error::withDescription(kErrorDomain, error ? error->code : 0,
                                                       error ? error->message : "pipeline error");
                if (error) g_error_free(error);
                g_free(debug);
                if (!ended) {
                    ended = true;
                    notify<const Error&>(events.error, failure);
                }
                break;
            }
            default:
                break;
        }
    }
};

AudioPipeline::AudioPipeline() : impl_(std::make_unique<Impl>()) {}

AudioPipeline::Output AudioPipeline::preferredOutput() {
    const char* setting = std::getenv("SONVALE_AUDIO_OUTPUT");
    return setting && std::strcmp(setting, "silent") == 0 ? Output::Silent : Output::Automatic;
}

Result<std::unique_ptr<AudioPipeline>> AudioPipeline::make(size_t metadataInterval, Events events) {
    if (auto ready = initializeGStreamer(); !ready) return ready.error();

    std::unique_ptr<AudioPipeline> result(new AudioPipeline());
    Impl& impl = *result->impl_;
    impl.events = std::move(events);
    const std::string sink = preferredOutput() == Output::Automatic ? machineAudioOutput() : std::string();
    impl.output = sink.empty() ? Output::Silent : Output::Automatic;

    std::string description = "appsrc name=source format=bytes ! ";
    if (metadataInterval > 0) description += "icydemux ! ";
    description += "decodebin ! audioconvert name=convert ! audioresample ! ";
    description += (sink.empty() ? "fakesink sync=true" : sink) + " name=output";

    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (error) {
        Error failure = Error::withDescription(kErrorDomain, error->code, error->message);
        g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        return failure;
    }
    impl.pipeline = pipeline;
    impl.source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    if (metadataInterval > 0) {
        GstCaps* caps = gst_caps_new_simple("application/x-icy", "metadata-interval", G_TYPE_INT,
                                            static_cast<int>(metadataInterval), nullptr);
        gst_app_src_set_caps(GST_APP_SRC(impl.source), caps);
        gst_caps_unref(caps);
    }
    // appsrc's own limit only makes it call for more data below the drain mark; it never blocks
    // the pusher nor drops bytes (the feeder pauses, and a paused item decides how much to hold).
    gst_app_src_set_max_bytes(GST_APP_SRC(impl.source), kQueueLimit);
    g_object_set(impl.source, "min-percent", 75u, nullptr);
    impl.published.publish(&impl);
    GstAppSrcCallbacks callbacks = {};
    callbacks.need_data = &Impl::onNeedData;
    gst_app_src_set_callbacks(GST_APP_SRC(impl.source), &callbacks, &impl.published, nullptr);

    GstElement* convert = gst_bin_get_by_name(GST_BIN(pipeline), "convert");
    GstPad* pad = gst_element_get_static_pad(convert, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &Impl::onFirstBuffer, &impl.published, nullptr);
    gst_object_unref(pad);
    gst_object_unref(convert);

    impl.sink = gst_bin_get_by_name(GST_BIN(pipeline), "output");
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(impl.sink), "buffer-time"))
        g_object_set(impl.sink, "buffer-time", kOutputBufferMicroseconds, nullptr);
    GstPad* sinkPad = gst_element_get_static_pad(impl.sink, "sink");
    gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, &Impl::onSinkBuffer, &impl.published, nullptr);
    gst_object_unref(sinkPad);
    {
        std::lock_guard lock(impl.recheckTarget->mutex);
        impl.recheckTarget->impl = &impl;
    }

    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, &Impl::onSyncMessage, &impl.published, nullptr);
    impl.busWatch = gst_bus_create_watch(bus);
    g_source_set_callback(impl.busWatch, reinterpret_cast<GSourceFunc>(&Impl::onBusMessage), &impl, nullptr);
    g_source_attach(impl.busWatch, g_main_context_default());
    gst_object_unref(bus);

    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    return result;
}

AudioPipeline::~AudioPipeline() {
    if (impl_->busWatch) {
        g_source_destroy(impl_->busWatch);
        g_source_unref(impl_->busWatch);
    }
    if (impl_->pipeline) {
        {
            std::lock_guard lock(impl_->recheckTarget->mutex);
            impl_->recheckTarget->impl = nullptr;
        }
        {
            std::lock_guard lock(impl_->rendering->mutex);
            impl_->rendering->closed = true;
        }
        gst_element_set_state(impl_->pipeline, GST_STATE_NULL);
        if (impl_->recheck) {
            gst_clock_id_unschedule(impl_->recheck);
            gst_clock_id_unref(impl_->recheck);
        }
        gst_object_unref(impl_->sink);
        // The bus may outlive the pipeline's last reference here, but not its sync handler's data.
        GstBus* bus = gst_element_get_bus(impl_->pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(impl_->source);
        gst_object_unref(impl_->pipeline);
    }
}

void AudioPipeline::setQueueHandler(std::function<void(bool full)> handler) {
    std::lock_guard lock(impl_->queueMutex);
    impl_->queueHandler = std::move(handler);
}

void AudioPipeline::push(const uint8_t* data, size_t size) {
    if (size == 0) return;
    // In small buffers: the decoder takes a whole one at a time, so that the input that has
    // nothing left holds at most this much beyond what the output has in hand.
    for (size_t offset = 0; offset < size; offset += kInputBufferSize) {
        const size_t length = std::min(kInputBufferSize, size - offset);
        gst_app_src_push_buffer(GST_APP_SRC(impl_->source), gst_buffer_new_memdup(data + offset, length));
    }
    impl_->checkQueue();
}

size_t AudioPipeline::queuedBytes() const {
    return static_cast<size_t>(gst_app_src_get_current_level_bytes(GST_APP_SRC(impl_->source)));
}

void AudioPipeline::endOfStream() {
    gst_app_src_end_of_stream(GST_APP_SRC(impl_->source));
    std::lock_guard lock(impl_->queueMutex);
    impl_->inputEnded = true;
    impl_->checkInput(gst_app_src_get_current_level_bytes(GST_APP_SRC(impl_->source)));
}

void AudioPipeline::play() {
    impl_->setWantsToPlay(true);
    // The input may have run out while paused with sound still in the output.
    std::lock_guard lock(impl_->queueMutex);
    impl_->checkInput(gst_app_src_get_current_level_bytes(GST_APP_SRC(impl_->source)));
}

void AudioPipeline::pause() { impl_->setWantsToPlay(false); }

AudioPipeline::Output AudioPipeline::output() const { return impl_->output; }

void AudioPipeline::prepare() {
    // Silence asked for is the tests' choice: nothing to hurry there.
    if (preferredOutput() == Output::Silent) return;
    static std::once_flag once;
    std::call_once(once, [] {
        DispatchQueue::global(QoS::UserInitiated)->async([] {
            if (!initializeGStreamer()) return;
            machineAudioOutput();
            // The stream's whole path, from the bytes to the output.
            for (const char* name : {"app", "icydemux", "playback", "coreelements", "audioparsers", "mpg123",
                                     "audioconvert", "audioresample", "autodetect", "pulseaudio"}) {
                if (GstPlugin* plugin = gst_plugin_load_by_name(name)) gst_object_unref(plugin);
            }
            // Typefinding asks every typefinder of the registry, and loads each one's plugin as it
            // does: tens of libraries, most of a second on a busy machine.
            GList* typefinders = gst_type_find_factory_get_list();
            for (GList* item = typefinders; item; item = item->next) {
                if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(item->data)))
                    gst_object_unref(loaded);
            }
            gst_plugin_feature_list_free(typefinders);
        });
    });
}

}  // namespace platform
