/*
 * Turns numbers into digits in stack buffers and sends them, like plain text, through raw(), the
 * one place that calls write(2). Nothing is held back between calls, so pieces reach the
 * descriptor in call order.
 */
#include "platform/system/SignalSafeWriter.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform {

void SignalSafeWriter::raw(const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd_, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        // A result of zero also ends the loop, since retrying it could spin forever; the rest of
        // the piece is dropped.
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

void SignalSafeWriter::text(const char* nulTerminated) {
    if (nulTerminated != nullptr) raw(nulTerminated, std::strlen(nulTerminated));
}

void SignalSafeWriter::text(std::string_view text) { raw(text.data(), text.size()); }

void SignalSafeWriter::hex16(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char buffer[18] = {'0', 'x'};
    for (int i = 17; i >= 2; --i) {
        buffer[i] = kDigits[value & 0xf];
        value >>= 4;
    }
    raw(buffer, sizeof buffer);
}

void SignalSafeWriter::decimal(std::uint64_t value) {
    // Twenty digits hold the largest 64-bit value. They are filled in from the end, and testing
    // after the first digit makes 0 print as "0".
    char buffer[20];
    std::size_t start = sizeof buffer;
    do {
        buffer[--start] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    raw(buffer + start, sizeof buffer - start);
}

void SignalSafeWriter::decimal(std::int64_t value) {
    if (value < 0) {
        raw("-", 1);
        // Negate in unsigned arithmetic so that the smallest value does not overflow.
        decimal(std::uint64_t{0} - static_cast<std::uint64_t>(value));
        return;
    }
    decimal(static_cast<std::uint64_t>(value));
}

}  // namespace platform
