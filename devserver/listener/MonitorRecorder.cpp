/*
 * Captures a PulseAudio source through a GStreamer pipeline, which converts the sound to the fixed
 * format and passes it to an appsink. The sink's callback runs on a GStreamer streaming thread and
 * appends to one vector, which the readers use from the caller's thread under the same mutex. The
 * pipeline pointer is stored only once playback was requested without failure, so null means that
 * nothing records.
 */
#include "devserver/listener/MonitorRecorder.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

namespace devserver {

MonitorRecorder::MonitorRecorder(const std::string& monitor) {
    gst_init(nullptr, nullptr);
    const std::string description = "pulsesrc name=source ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=" +
                                    std::to_string(kRate) + ",channels=1 ! appsink name=sink sync=false";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    if (!pipeline) return;
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    g_object_set(source, "device", monitor.c_str(), nullptr);
    gst_object_unref(source);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstAppSinkCallbacks callbacks = {};
    // A lambda without captures converts to the C function pointer needed here; the recorder
    // arrives as `data`.
    callbacks.new_sample = [](GstAppSink* appsink, gpointer data) -> GstFlowReturn {
        GstSample* sample = gst_app_sink_pull_sample(appsink);
        if (!sample) return GST_FLOW_EOS;
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // map.size is in bytes and a mono sample takes two, so 882 bytes are 441 samples, or
            // 10 ms.
            static_cast<MonitorRecorder*>(data)->append(reinterpret_cast<const int16_t*>(map.data), map.size / 2);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    gst_object_unref(sink);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // GStreamer requires an element to be back in the NULL state before its last reference
        // goes.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        return;
    }
    pipeline_ = pipeline;
}

MonitorRecorder::~MonitorRecorder() {
    if (!pipeline_) return;
    // This ends the streaming thread's work, so no callback can reach append() once the mutex and
    // samples are destroyed.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
}

void MonitorRecorder::append(const int16_t* data, size_t count) {
    std::lock_guard lock(mutex_);
    samples_.insert(samples_.end(), data, data + count);
}

double MonitorRecorder::seconds() const {
    std::lock_guard lock(mutex_);
    return static_cast<double>(samples_.size()) / kRate;
}

std::vector<int16_t> MonitorRecorder::samples() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, since the vector may grow and move as soon as the lock is released.
    return samples_;
}

}  // namespace devserver
