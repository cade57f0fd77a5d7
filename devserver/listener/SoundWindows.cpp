/*
 * Makes one pass over the samples, turning each full window into an RMS loudness test and a pitch
 * estimated from sign changes.
 */
#include "devserver/listener/SoundWindows.h"

#include <cmath>

namespace devserver {
namespace {

// About -30 dB of full scale; the station's tone is at -10 dB.
constexpr double kLoudRMS = 1000;

}  // namespace

std::vector<SoundWindow> soundWindows(const std::vector<int16_t>& samples, int rate) {
    const auto size = static_cast<size_t>(kWindowSeconds * rate);
    std::vector<SoundWindow> windows;
    // Only whole windows count: at 44100 Hz each has 2205 samples, and a shorter tail is dropped.
    for (size_t start = 0; start + size <= samples.size(); start += size) {
        double energy = 0;
        int crossings = 0;
        for (size_t i = start; i < start + size; ++i) {
            energy += static_cast<double>(samples[i]) * samples[i];
            if (i > start && (samples[i] < 0) != (samples[i - 1] < 0)) ++crossings;
        }
        SoundWindow window;
        window.at = static_cast<double>(start) / rate;
        window.loud = std::sqrt(energy / size) > kLoudRMS;
        // A cycle crosses zero twice: 44 crossings in 0.05 s give 440 Hz, in steps of 10 Hz.
        window.frequency = crossings / 2.0 / kWindowSeconds;
        windows.push_back(window);
    }
    return windows;
}

}  // namespace devserver
