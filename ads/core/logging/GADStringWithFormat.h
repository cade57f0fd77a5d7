#pragma once
// printf-style formatting with the SDK's "%@" conversion for objects, so that the SDK's quoted
// log and error texts ("Operation timed out. Name: %@, timeout: %.1f seconds.") are written as
// they stand. "%@" takes any argument and writes its description; "%s", "%d", "%ld", "%u",
// "%lu", "%f", "%.1f", "%x", "%p" and "%%" behave as in printf. Missing arguments are written as
// nothing and extra arguments are ignored, so a wrong format never crashes.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class GADFormatArgument {
public:
    GADFormatArgument(const char* s) : kind_(Kind::Text), text_(s ? s : "(null)") {}
    GADFormatArgument(std::string_view s) : kind_(Kind::Text), text_(s) {}
    GADFormatArgument(const std::string& s) : kind_(Kind::Text), text_(s) {}
    GADFormatArgument(const platform::Value& v);
    GADFormatArgument(const platform::Value::Dictionary& d);
    GADFormatArgument(const platform::Value::Array& a);
    GADFormatArgument(const platform::Error& e);
    GADFormatArgument(bool b) : kind_(Kind::Signed), signed_(b ? 1 : 0), text_(b ? "1" : "0") {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
    GADFormatArgument(T i) : kind_(Kind::Signed), signed_(static_cast<int64_t>(i)), text_(std::to_string(i)) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_signed_v<T>, int> = 0>
    GADFormatArgument(T u) : kind_(Kind::Unsigned), unsigned_(static_cast<uint64_t>(u)), text_(std::to_string(u)) {}
    GADFormatArgument(double d);
    GADFormatArgument(float f) : GADFormatArgument(static_cast<double>(f)) {}
    GADFormatArgument(const void* p);

    enum class Kind { Text, Signed, Unsigned, Double, Pointer };
    Kind kind() const { return kind_; }
    const std::string& description() const { return text_; }
    int64_t asSigned() const;
    uint64_t asUnsigned() const;
    double asDouble() const;

private:
    Kind kind_;
    int64_t signed_ = 0;
    uint64_t unsigned_ = 0;
    double double_ = 0;
    std::string text_;
};

std::string GADStringWithFormatArguments(std::string_view format, const std::vector<GADFormatArgument>& args);

template <typename... Args>
std::string GADStringWithFormat(std::string_view format, const Args&... args) {
    return GADStringWithFormatArguments(format, std::vector<GADFormatArgument>{GADFormatArgument(args)...});
}
