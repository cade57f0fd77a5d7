#pragma once
// Real MP3 audio for the local station: a tone that sweeps up and down (a chirp), encoded with
// libmp3lame as constant-bit-rate MPEG-1 Layer III frames, without a leading tag frame, so that
// the output of successive calls joins into one continuous live stream (a call may end inside a
// frame; the next call continues it).
//
// Not thread-safe: one encoder belongs to one stream.

#include <cstdint>
#include <memory>
#include <vector>

namespace devserver {

class MP3ToneEncoder {
public:
    struct Options {
        int sampleRate = 44100;
        int bitrateKbps = 128;
        double lowFrequency = 220;   // Hz
        double highFrequency = 880;  // Hz
        double sweepSeconds = 4;     // one sweep up, then one down
    };

    MP3ToneEncoder();
    explicit MP3ToneEncoder(Options options);
    ~MP3ToneEncoder();
    MP3ToneEncoder(const MP3ToneEncoder&) = delete;
    MP3ToneEncoder& operator=(const MP3ToneEncoder&) = delete;

    // Encodes the next `seconds` of the tone and returns the MP3 bytes the encoder produced.
    // The encoder holds back a little audio between calls (its look-ahead), so the first call
    // returns slightly less than `seconds` of frames.
    std::vector<uint8_t> encode(double seconds);
    // Seconds of tone handed to the encoder so far.
    double secondsEncoded() const;
    int sampleRate() const;
    int bitrateKbps() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
