/*
 * Synthesizes a swept sine as 16-bit mono samples and feeds them to one long-lived LAME encoder.
 * The sample count and the phase persist between calls, so each encode continues the tone where
 * the last one stopped.
 */
#include "devserver/station/MP3ToneEncoder.h"

#include <lame/lame.h>

#include <cmath>
#include <stdexcept>

namespace devserver {

struct MP3ToneEncoder::Impl {
    Options options;
    lame_global_flags* lame = nullptr;
    uint64_t samples = 0;
    double phase = 0;
};

MP3ToneEncoder::MP3ToneEncoder() : MP3ToneEncoder(Options{}) {}

MP3ToneEncoder::MP3ToneEncoder(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
    impl_->lame = lame_init();
    if (!impl_->lame) throw std::runtime_error("lame_init failed");
    lame_set_in_samplerate(impl_->lame, options.sampleRate);
    lame_set_out_samplerate(impl_->lame, options.sampleRate);
    lame_set_num_channels(impl_->lame, 1);
    lame_set_mode(impl_->lame, MONO);
    lame_set_brate(impl_->lame, options.bitrateKbps);
    lame_set_VBR(impl_->lame, vbr_off);
    lame_set_bWriteVbrTag(impl_->lame, 0);
    lame_set_quality(impl_->lame, 7);
    // The destructor does not run when the constructor throws, so the encoder has to be closed
    // here.
    if (lame_init_params(impl_->lame) < 0) {
        lame_close(impl_->lame);
        throw std::runtime_error("lame_init_params failed");
    }
}

MP3ToneEncoder::~MP3ToneEncoder() { lame_close(impl_->lame); }

std::vector<uint8_t> MP3ToneEncoder::encode(double seconds) {
    const Options& o = impl_->options;
    // A negative duration counts as zero, and a fraction of a sample is dropped.
    const auto count = static_cast<size_t>(std::max(0.0, seconds) * o.sampleRate);
    std::vector<short> pcm(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(impl_->samples + i) / o.sampleRate;
        // A triangle wave over two sweeps. With the default options, t = 5 s gives cycle 1.25,
        // position 0.75 and 220 + 660 * 0.75 = 715 Hz on the way down.
        const double cycle = std::fmod(t, 2 * o.sweepSeconds) / o.sweepSeconds;  // 0..2
        const double position = cycle < 1 ? cycle : 2 - cycle;
        const double frequency = o.lowFrequency + (o.highFrequency - o.lowFrequency) * position;
        // The phase is summed step by step because the frequency keeps changing; computing it from
        // t and the current frequency would make the wave jump.
        impl_->phase += 2 * M_PI * frequency / o.sampleRate;
        if (impl_->phase > 2 * M_PI) impl_->phase -= 2 * M_PI;
        pcm[i] = static_cast<short>(0.3 * 32767 * std::sin(impl_->phase));
    }
    impl_->samples += count;

    // lame's documented worst case for the output buffer.
    std::vector<uint8_t> out(count * 5 / 4 + 7200);
    const int n = lame_encode_buffer(impl_->lame, pcm.data(), pcm.data(), static_cast<int>(count),
                                     out.data(), static_cast<int>(out.size()));
    // LAME returns a negative number on error; that, like no output yet, gives an empty vector.
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

double MP3ToneEncoder::secondsEncoded() const {
    return static_cast<double>(impl_->samples) / impl_->options.sampleRate;
}

int MP3ToneEncoder::sampleRate() const { return impl_->options.sampleRate; }
int MP3ToneEncoder::bitrateKbps() const { return impl_->options.bitrateKbps; }

}  // namespace devserver
