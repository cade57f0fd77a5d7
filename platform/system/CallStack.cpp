/*
 * Captures the calling thread's return addresses, resolves an address to a symbol and an image,
 * and converts such a frame to and from a line of text. describe and writeFrameLine both go
 * through lookUp, so they name a frame by the same rules. describe prepares the executable's
 * symbol table itself, while writeFrameLine relies on primeUnwinder having done so beforehand.
 */
#include "platform/system/CallStack.h"

#include <dlfcn.h>
#include <execinfo.h>

#include "platform/system/ExecutableSymbols.h"
#include "platform/system/SignalSafeWriter.h"

namespace platform {
namespace {

constexpr int kMaximumFrames = 128;

struct LoaderAnswer {
    const char* symbol = nullptr;
    std::uintptr_t symbolStart = 0;
    const char* image = nullptr;
};

// When dladdr finds no image, every field stays empty. The executable's own table is asked before
// dladdr's symbol is used, because dladdr knows only dynamic symbols and could give a neighbouring
// exported function for an address in a static one.
LoaderAnswer lookUp(std::uintptr_t address) {
    Dl_info info{};
    LoaderAnswer answer;
    if (dladdr(reinterpret_cast<void*>(address), &info) == 0) return answer;
    answer.image = info.dli_fname;
    if (auto own = ExecutableSymbols::find(address)) {
        answer.symbol = own->name;
        answer.symbolStart = own->start;
    } else if (info.dli_sname != nullptr && info.dli_saddr != nullptr) {
        answer.symbol = info.dli_sname;
        answer.symbolStart = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
    }
    return answer;
}

// Sixteen digits after the "0x" fill exactly 64 bits, so the shift loses nothing. Each digit moves
// the earlier ones up by four bits: a final "1f" gives 1 * 16 + 15 = 31. Uppercase digits are
// refused.
std::optional<std::uint64_t> parseHex16(std::string_view text) {
    if (text.size() != 18 || text[0] != '0' || text[1] != 'x') return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text.substr(2)) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return std::nullopt;
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return value;
}

}  // namespace

void CallStack::primeUnwinder() {
    void* scratch[3];
    // The captured frames are thrown away; the call is made for its side effect of loading the
    // unwinder.
    backtrace(scratch, 3);
    ExecutableSymbols::prepare();
}

int CallStack::captureReturnAddresses(void** buffer, int capacity) {
    return capacity <= 0 ? 0 : backtrace(buffer, capacity);
}

std::vector<std::uintptr_t> CallStack::returnAddresses() {
    void* buffer[kMaximumFrames];
    int count = backtrace(buffer, kMaximumFrames);
    // Start at the return address into the caller, so that this function's own frame and a
    // sanitizer's wrapper of backtrace before it are left out without naming any frame.
    void* const caller = __builtin_return_address(0);
    // If the caller's address is not among the captured ones, first stays 0 and the whole stack is
    // returned.
    int first = 0;
    for (int i = 0; i < count; ++i) {
        if (buffer[i] == caller) {
            first = i;
            break;
        }
    }
    std::vector<std::uintptr_t> addresses;
    for (int i = first; i < count; ++i) addresses.push_back(reinterpret_cast<std::uintptr_t>(buffer[i]));
    return addresses;
}

StackFrame CallStack::describe(std::uintptr_t address) {
    ExecutableSymbols::prepare();
    LoaderAnswer answer = lookUp(address);
    StackFrame frame;
    frame.address = address;
    if (answer.symbol != nullptr) {
        frame.symbol = answer.symbol;
        frame.offset = address - answer.symbolStart;
    }
    if (answer.image != nullptr) frame.image = answer.image;
    return frame;
}

void CallStack::writeFrameLine(SignalSafeWriter& writer, std::uintptr_t address) {
    LoaderAnswer answer = lookUp(address);
    writer.text(answer.symbol);
    writer.text("\t");
    writer.hex16(answer.symbol != nullptr ? address - answer.symbolStart : 0);
    writer.text("\t");
    writer.text(answer.image);
    writer.text("\t");
    writer.hex16(address);
    writer.text("\n");
}

std::optional<StackFrame> CallStack::parseFrameLine(std::string_view line) {
    std::string_view fields[4];
    // Each pass cuts off one field and its tab, leaving the address as the rest. An empty symbol
    // still counts as a field, since its tab is there.
    for (int i = 0; i < 3; ++i) {
        std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return std::nullopt;
        fields[i] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    if (line.find('\t') != std::string_view::npos) return std::nullopt;
    fields[3] = line;
    auto offset = parseHex16(fields[1]);
    auto address = parseHex16(fields[3]);
    if (!offset || !address) return std::nullopt;
    return StackFrame{std::string(fields[0]), *offset, std::string(fields[2]), *address};
}

}  // namespace platform
