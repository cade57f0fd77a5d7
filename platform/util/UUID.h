#pragma once
// A 128-bit universally unique identifier; new ones are random (version 4, RFC 4122 variant).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class UUID {
public:
    using Bytes = std::array<uint8_t, 16>;

    // A fresh random identifier.
    UUID();
    explicit UUID(const Bytes& bytes) : bytes_(bytes) {}

    // Parses the 8-4-4-4-12 hexadecimal form, either letter case; nullopt for anything else.
    static std::optional<UUID> fromString(std::string_view text);

    const Bytes& bytes() const { return bytes_; }
    // The 8-4-4-4-12 form in upper case, e.g. "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string UUIDString() const;

    bool operator==(const UUID&) const = default;

private:
    Bytes bytes_;
};

}  // namespace platform
