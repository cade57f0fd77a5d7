#pragma once
// Random numbers. Key material always comes from the kernel's cryptographically secure source.
// Draws for sampling decisions (randomUInt32, randomUniform) come from the process's installed
// RandomSource, the kernel source until a test installs a seeded one, so that sampled paths
// repeat from run to run. Safe from any thread.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform {

// Fills `bytes`; false only when the kernel source fails (the buffer is then unspecified).
[[nodiscard]] bool fillSecureRandomBytes(std::span<uint8_t> bytes);
// `count` secure random bytes; aborts the process if the kernel source fails, as a caller that
// asked for key material cannot continue with predictable bytes.
std::vector<uint8_t> secureRandomBytes(size_t count);

// A uniformly distributed 32-bit value from the installed source.
uint32_t randomUInt32();
// A uniformly distributed value in [0, upperBound), without modulo bias; 0 when upperBound < 2.
uint32_t randomUniform(uint32_t upperBound);

// Where randomUInt32 draws from. next() is called under the installer's lock, one call at a time.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual uint32_t next() = 0;
};

// A fixed sequence for a seed (the high halves of SplitMix64's outputs): the same seed gives the
// same draws on every run and machine.
class SeededRandomSource final : public RandomSource {
public:
    explicit SeededRandomSource(uint64_t seed) : state_(seed) {}
    uint32_t next() override;

private:
    uint64_t state_;
};

// Installs the source of randomUInt32 and randomUniform (null: the kernel source again) and
// returns the previous one (null when it was the kernel source).
std::shared_ptr<RandomSource> installRandomSource(std::shared_ptr<RandomSource> source);

// Installs a SeededRandomSource for its lifetime and restores the previous source (tests).
class ScopedRandomSeed {
public:
    explicit ScopedRandomSeed(uint64_t seed);
    ~ScopedRandomSeed();
    ScopedRandomSeed(const ScopedRandomSeed&) = delete;
    ScopedRandomSeed& operator=(const ScopedRandomSeed&) = delete;

private:
    std::shared_ptr<RandomSource> previous_;
};

}  // namespace platform
