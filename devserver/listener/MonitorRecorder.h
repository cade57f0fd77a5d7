#pragma once
// Records what a sound server's output plays, through its monitor, from construction on: mono,
// 16-bit, kRate samples a second. The recording's length is the output's own clock, so a test
// can pace what it feeds by it.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

typedef struct _GstElement GstElement;

namespace devserver {

class MonitorRecorder {
public:
    static constexpr int kRate = 44100;

    // `monitor` is the monitor source's name, e.g. "silent.monitor"; the server is the one
    // PULSE_SERVER names.
    explicit MonitorRecorder(const std::string& monitor);
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    bool started() const { return pipeline_ != nullptr; }
    double seconds() const;
    std::vector<int16_t> samples() const;

private:
    void append(const int16_t* data, size_t count);

    GstElement* pipeline_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<int16_t> samples_;  // guarded by mutex_
};

}  // namespace devserver
