// Replies to a publisher web view's signal requests carry page-supplied identifiers and error
// texts. Whatever those hold, the reply is "window.postMessage(" + one JSON object + ", '*');"
// whose members are exactly the identifier, the time to live and the text, so nothing a page
// sends can end the literal early or add script.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ads/request/paw/GADPAWScripts.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace {

constexpr std::string_view kPrefix = "window.postMessage(";
constexpr std::string_view kSuffix = ", '*');";

// The sanitised form the reply may carry: invalid UTF-8 turns into replacement characters.
std::string asJSONText(const std::string& text) { return platform::Value(text).toJSON(); }

void check(const std::string& reply, const char* key, const std::string& identifier, const std::string& text, int64_t ttl) {
    if (reply.size() < kPrefix.size() + kSuffix.size() || reply.rfind(kPrefix, 0) != 0 ||
        reply.compare(reply.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        std::abort();
    const std::string object = reply.substr(kPrefix.size(), reply.size() - kPrefix.size() - kSuffix.size());
    const auto parsed = platform::Value::fromJSON(object);
    if (!parsed || !parsed->isDictionary() || parsed->count() != 3) std::abort();
    if (parsed->find("paw_id")->toJSON() != asJSONText(identifier)) std::abort();
    if (parsed->find(key)->toJSON() != asJSONText(text)) std::abort();
    if (parsed->find("sdk_ttl_ms")->integerValue() != ttl) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\n');
    const std::string identifier = input.substr(0, split);
    const std::string text = split == std::string::npos ? std::string() : input.substr(split + 1);
    const int64_t ttl = static_cast<int64_t>(size) * 1000 - 7;
    check(GADPAWSignalMessageScript(identifier, text, ttl), "signal", identifier, text, ttl);
    check(GADPAWErrorMessageScript(identifier, text, ttl), "error", identifier, text, ttl);
    return 0;
}
