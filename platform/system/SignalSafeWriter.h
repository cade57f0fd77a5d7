#pragma once
// Writes text and numbers to a file descriptor from inside a signal handler: no heap, no locale,
// no stdio; numbers are formatted by hand into a small buffer on the stack and every piece goes
// out through write(2), retried on EINTR and short writes. Errors are ignored: a crash record is
// written on a best-effort basis and the handler must go on either way.

#include <cstdint>
#include <string_view>

namespace platform {

class SignalSafeWriter {
public:
    explicit SignalSafeWriter(int fd) : fd_(fd) {}

    void text(const char* nulTerminated);  // nullptr writes nothing
    void text(std::string_view text);
    // "0x" and sixteen lowercase hexadecimal digits.
    void hex16(std::uint64_t value);
    void decimal(std::int64_t value);
    void decimal(std::uint64_t value);

private:
    void raw(const char* bytes, std::size_t length);
    int fd_;
};

}  // namespace platform
