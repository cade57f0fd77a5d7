/*
 * Records raw return addresses when an exception is constructed and leaves naming them, through
 * CallStack, to the moment callStackSymbols() is called.
 */
#include "platform/system/Exception.h"

#include <cstdio>

#include "platform/system/CallStack.h"

namespace platform {

Exception::Exception(std::string name, std::string reason)
    : name_(std::move(name)), reason_(std::move(reason)), returnAddresses_(CallStack::returnAddresses()) {}

std::vector<std::string> Exception::callStackSymbols() const {
    std::vector<std::string> symbols;
    for (std::uintptr_t address : returnAddresses_) {
        StackFrame frame = CallStack::describe(address);
        // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole name is kept;
        // "/usr/lib/libc.so.6" becomes "libc.so.6".
        std::string image = frame.image.substr(frame.image.rfind('/') + 1);
        char offset[32];
        std::snprintf(offset, sizeof offset, "+0x%llx", static_cast<unsigned long long>(frame.offset));
        symbols.push_back((image.empty() ? "?" : image) + " " + (frame.symbol.empty() ? "?" : frame.symbol) + offset);
    }
    return symbols;
}

}  // namespace platform
