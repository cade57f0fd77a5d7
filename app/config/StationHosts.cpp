/*
 * Reads host names from the main bundle's Info.plist and builds https URLs from them.
 * stationHTTPSURL() goes through stationHost(), so text that fails the host check yields no URL at
 * all.
 */
#include "app/config/StationHosts.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/Bundle.h"

namespace app {
namespace {

// Takes an unsigned char because std::isalnum is undefined for negative values other than EOF.
bool isHostCharacter(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_'; }

// A DNS name or an IPv4 address, optionally followed by ":<port>".
bool isWellFormedHost(std::string_view text) {
    std::string_view name = text;
    if (auto colon = text.rfind(':'); colon != std::string_view::npos) {
        std::string_view port = text.substr(colon + 1);
        // In "radio.example:8443" the port is "8443". The five-digit cap, tested first, also keeps
        // std::stoi below from overflowing; "70000" passes here and fails the range check.
        if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit)) return false;
        if (std::stoi(std::string(port)) > 65535) return false;
        name = text.substr(0, colon);
    }
    return !name.empty() && name.size() <= 253 && name.front() != '.' && name.front() != '-' &&
           std::all_of(name.begin(), name.end(), [](char c) { return isHostCharacter(static_cast<unsigned char>(c)); });
}

}  // namespace

std::optional<std::string> stationHost(std::string_view key) {
    auto bundle = platform::Bundle::main();
    const platform::Value* value = bundle->objectForInfoDictionaryKey(key);
    if (!value || !value->asString() || !isWellFormedHost(*value->asString())) return std::nullopt;
    return *value->asString();
}

std::optional<std::string> stationHTTPSURL(std::string_view key, std::string_view path) {
    auto host = stationHost(key);
    if (!host) return std::nullopt;
    // The path is appended unchanged, so it must bring its own leading slash.
    return "https://" + *host + std::string(path);
}

}  // namespace app
