#include "platform/util/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

bool fillSecureRandomBytes(std::span<uint8_t> bytes) {
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        filled += static_cast<size_t>(n);
    }
    return true;
}

std::vector<uint8_t> secureRandomBytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    if (!fillSecureRandomBytes(bytes)) {
        std::fprintf(stderr, "secure random source failed (errno %d)\n", errno);
        std::abort();
    }
    return bytes;
}

namespace {

std::mutex sourceMutex;
std::shared_ptr<RandomSource>& installedSource() {
    static auto* source = new std::shared_ptr<RandomSource>();
    return *source;
}

uint32_t kernelUInt32() {
    uint8_t bytes[4];
    if (!fillSecureRandomBytes(bytes)) {
        std::fprintf(stderr, "secure random source failed (errno %d)\n", errno);
        std::abort();
    }
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

}  // namespace

uint32_t randomUInt32() {
    {
        std::lock_guard<std::mutex> lock(sourceMutex);
        if (auto& source = installedSource()) return source->next();
    }
    return kernelUInt32();
}

uint32_t SeededRandomSource::next() {
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<uint32_t>(z >> 32);
}

std::shared_ptr<RandomSource> installRandomSource(std::shared_ptr<RandomSource> source) {
    std::lock_guard<std::mutex> lock(sourceMutex);
    std::swap(installedSource(), source);
    return source;
}

ScopedRandomSeed::ScopedRandomSeed(uint64_t seed)
    : previous_(installRandomSource(std::make_shared<SeededRandomSource>(seed))) {}

ScopedRandomSeed::~ScopedRandomSeed() { installRandomSource(std::move(previous_)); }

uint32_t randomUniform(uint32_t upperBound) {
    if (upperBound < 2) {
        return 0;
    }
    // Values below 2^32 mod upperBound would make the low results more likely; draw again.
    const uint32_t threshold = static_cast<uint32_t>(-upperBound) % upperBound;
    while (true) {
        const uint32_t r = randomUInt32();
        if (r >= threshold) {
            return r % upperBound;
        }
    }
}

}  // namespace platform
