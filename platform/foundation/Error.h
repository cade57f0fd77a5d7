#pragma once
// Errors as values (NSError): a domain, a code, user info and a localized description.
// Result<T> carries either a value or an Error; outside input is checked at the boundary and
// reported this way, never by exceptions.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/foundation/Value.h"

namespace platform {

// User-info keys of Foundation's errors.
inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kLocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";
inline constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char* kURLErrorFailingURLStringErrorKey = "NSErrorFailingURLStringKey";

class Error {
public:
    Error() = default;
    Error(std::string domain, int64_t code, Value::Dictionary userInfo = {});
    // Shorthand for an error whose user info holds only a localized description.
    static Error withDescription(std::string domain, int64_t code, std::string description);

    const std::string& domain() const { return domain_; }
    int64_t code() const { return code_; }
    const Value::Dictionary& userInfo() const { return userInfo_; }

    // The user info's NSLocalizedDescription when it is a string, otherwise Foundation's
    // generic "The operation couldn’t be completed. (<domain> error <code>.)".
    std::string localizedDescription() const;

    bool operator==(const Error& other) const;

private:
    std::string domain_;
    int64_t code_ = 0;
    Value::Dictionary userInfo_;
};

template <typename T>
class Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const Error& error() const { return std::get<1>(v_); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }

private:
    std::variant<T, Error> v_;
};

}  // namespace platform
