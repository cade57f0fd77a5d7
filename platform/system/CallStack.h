#pragma once
// Call stacks as return addresses, and what is known about each address: the function that covers
// it (from the executable's own symbol table, else the nearest symbol a shared library exports),
// the address's offset from it and the image (executable or shared library) that holds it.
//
// A frame line is the text form a crash record stores, one per address:
//   symbol TAB "0x" offset TAB image TAB "0x" address LF
// with the numbers as sixteen lowercase hexadecimal digits, an empty symbol and a zero offset when
// no symbol covers the address, and an empty image when no image does.
//
// captureReturnAddresses and writeFrameLine may run inside a signal handler once primeUnwinder has
// run (the unwinder's library is loaded lazily on first use, and the executable's symbol table
// mapped, both of which allocate).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class SignalSafeWriter;

struct StackFrame {
    std::string symbol;
    std::uint64_t offset = 0;
    std::string image;
    std::uint64_t address = 0;

    bool operator==(const StackFrame&) const = default;
};

class CallStack {
public:
    // Loads the unwinder now, so that the first capture in a signal handler allocates nothing.
    static void primeUnwinder();
    // Fills up to capacity return addresses of the calling thread, innermost first; returns how
    // many were written.
    static int captureReturnAddresses(void** buffer, int capacity);
    // The calling thread's return addresses, innermost first, without this function's own frame.
    [[gnu::noinline]] static std::vector<std::uintptr_t> returnAddresses();

    static StackFrame describe(std::uintptr_t address);
    // Names the executable's own functions only once primeUnwinder has run.
    static void writeFrameLine(SignalSafeWriter& writer, std::uintptr_t address);
    // The frame of one line (without its line feed), or nullopt when the line is not one.
    static std::optional<StackFrame> parseFrameLine(std::string_view line);
};

}  // namespace platform
