#pragma once
// An exception thrown by a script run in a JSContext.

#include <cstdint>
#include <string>

namespace platform {

struct JSException {
    std::string name;     // "TypeError", "Error", … (empty when a non-Error value was thrown)
    std::string message;  // the exception's message
    std::string sourceURL;
    uint32_t lineNumber = 0;
    uint32_t columnNumber = 0;

    // "Name: message", as the exception's toString() gives it.
    std::string toString() const;
};

}  // namespace platform
