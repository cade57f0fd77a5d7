#pragma once
// A recording cut into windows of kWindowSeconds: how loud each is and the frequency its zero
// crossings give, enough to tell a tone from digital silence and to place the tone's pitch.

#include <cstdint>
#include <vector>

namespace devserver {

struct SoundWindow {
    double at = 0;          // seconds from the recording's start
    bool loud = false;      // above a whisper: the station's tone is far above it
    double frequency = 0;   // Hz
};

inline constexpr double kWindowSeconds = 0.05;

std::vector<SoundWindow> soundWindows(const std::vector<int16_t>& samples, int rate);

}  // namespace devserver
