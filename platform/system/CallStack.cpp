#include "platform/system/CallStack.h"

#include <dlfcn.h>
#include <execinfo.h>

#include "platform/system/SignalSafeWriter.h"

namespace platform {
namespace {

constexpr int kMaximumFrames = 128;

struct LoaderAnswer {
    const char* symbol = nullptr;
    std::uintptr_t symbolStart = 0;
    const char* image = nullptr;
};

LoaderAnswer lookUp(std::uintptr_t address) {
    Dl_info info{};
    LoaderAnswer answer;
    if (dladdr(reinterpret_cast<void*>(address), &info) == 0) return answer;
    answer.image = info.dli_fname;
    if (info.dli_sname != nullptr && info.dli_saddr != nullptr) {
        answer.symbol = info.dli_sname;
        answer.symbolStart = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
    }
    return answer;
}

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
    backtrace(scratch, 3);
}

int CallStack::captureReturnAddresses(void** buffer, int capacity) {
    return capacity <= 0 ? 0 : backtrace(buffer, capacity);
}

std::vector<std::uintptr_t> CallStack::returnAddresses() {
    void* buffer[kMaximumFrames];
    int count = backtrace(buffer, kMaximumFrames);
    // Skip up to and including this function's own frame; a sanitizer's wrapper of backtrace may
    // come before it.
    int first = 0;
    for (int i = 0; i < count; ++i) {
        if (lookUp(reinterpret_cast<std::uintptr_t>(buffer[i])).symbolStart ==
            reinterpret_cast<std::uintptr_t>(&CallStack::returnAddresses)) {
            first = i + 1;
            break;
        }
    }
    std::vector<std::uintptr_t> addresses;
    for (int i = first; i < count; ++i) addresses.push_back(reinterpret_cast<std::uintptr_t>(buffer[i]));
    return addresses;
}

StackFrame CallStack::describe(std::uintptr_t address) {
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
