#pragma once
// The platform's exception: a name (what kind of failure), a reason (what happened) and the
// return addresses of the stack that constructed it, so that an uncaught one can still say where
// it came from after the stack has unwound. Thrown by value and caught by reference.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace platform {

class Exception : public std::exception {
public:
    Exception(std::string name, std::string reason);

    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }
    // Innermost first, starting with the function that constructed the exception.
    const std::vector<std::uintptr_t>& callStackReturnAddresses() const { return returnAddresses_; }
    // One "image symbol+offset" text per return address ("?" where the loader knows nothing).
    std::vector<std::string> callStackSymbols() const;

    const char* what() const noexcept override { return reason_.c_str(); }

private:
    std::string name_;
    std::string reason_;
    std::vector<std::uintptr_t> returnAddresses_;
};

}  // namespace platform
