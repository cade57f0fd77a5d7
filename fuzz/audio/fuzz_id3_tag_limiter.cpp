// The head of a plain audio stream through the ID3 tag limiter, with a limit small enough for
// the fuzzer's inputs to exceed: whatever the bytes, the output is the same whatever the chunks
// they come in, never longer than the input, the input itself when it does not start with "ID3",
// and otherwise the rest of the input after at most one small tag of the limiter's writing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <vector>

#include "platform/audio/ID3TagLimiter.h"
#include "platform/audio/StreamTitleLimit.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

std::vector<uint8_t> limited(const uint8_t* data, size_t size, size_t maxPassed, size_t chunk) {
    std::vector<uint8_t> out;
    platform::ID3TagLimiter limiter([&](const uint8_t* d, size_t n) { out.insert(out.end(), d, d + n); }, maxPassed);
    for (size_t i = 0; i < size; i += chunk) limiter.feed(data + i, std::min(chunk, size - i));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the limit, the second the chunk size.
    if (size < 2) return 0;
    const size_t maxPassed = size_t(data[0]) * 4;
    const size_t chunk = 1 + data[1] % 97;
    const uint8_t* stream = data + 2;
    const size_t length = size - 2;

    const std::vector<uint8_t> whole = limited(stream, length, maxPassed, length ? length : 1);
    check(limited(stream, length, maxPassed, chunk) == whole);
    check(whole.size() <= length);
    const std::vector<uint8_t> input(stream, stream + length);
    const auto startsWithID3 = [](const std::vector<uint8_t>& b) {
        return b.size() >= 3 && b[0] == 'I' && b[1] == 'D' && b[2] == '3';
    };
    if (length >= 3 && !startsWithID3(input)) check(whole == input);

    const auto isInputTail = [&](size_t from) {
        const size_t rest = whole.size() - from;
        return std::equal(whole.begin() + std::ptrdiff_t(from), whole.end(), input.end() - std::ptrdiff_t(rest));
    };
    if (!isInputTail(0)) {
        // Then a small tag of the limiter's writing leads, and the rest is the end of the input.
        check(startsWithID3(whole) && whole.size() >= 10);
        const size_t written = 10 + (size_t(whole[6]) << 21 | size_t(whole[7]) << 14 | size_t(whole[8]) << 7 | whole[9]);
        check(written <= whole.size() && written <= 10 + 10 + 1 + 2 + 2 * (platform::kMaxStreamTitleBytes + 2));
        check(isInputTail(written));
    }
    return 0;
}
