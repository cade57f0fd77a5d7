#pragma once
// The application's own audio level for ads, as the publisher sets it through the SDK's entry
// (application volume 0…1, default 1; muted, default false). Read by the audio signal at every
// request. Thread-safe.

#include <atomic>

class GADApplicationAudio {
public:
    static GADApplicationAudio& sharedInstance();

    float applicationVolume() const { return volume_.load(); }
    void setApplicationVolume(float volume) { volume_.store(volume); }
    bool isApplicationMuted() const { return muted_.load(); }
    void setApplicationMuted(bool muted) { muted_.store(muted); }

private:
    std::atomic<float> volume_{1.0f};
    std::atomic<bool> muted_{false};
};
