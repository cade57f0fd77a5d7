// Menu links from the station's configuration, with every kind of item: making the link to open
// never crashes; what it makes is a URL, the link itself when that already is one, and made
// again from itself it stays the same; an encoded link holds only characters a URL may hold.
// Fallbacks: a web fallback is "https://" and the link, a WhatsApp one holds no "send" prefix
// any more, the others are fixed web addresses.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "app/screens/MenuLinkOpener.h"
#include "platform/net/URL.h"
#include "platform/util/Hex.h"

namespace {

void fail(const char* what, std::string_view link) {
    std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(link.size()), link.data());
    std::abort();
}

bool onlyURLCharacters(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
        if (c == '%') {
            if (i + 2 >= text.size() || platform::hexDigitValue(text[i + 1]) < 0 ||
                platform::hexDigitValue(text[i + 2]) < 0)
                return false;
            continue;
        }
        if (c == '\0' || !std::strchr("-._~:/?#[]@!$&'()*+,;=", c)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string link(reinterpret_cast<const char*>(data), size);

    if (const auto opened = app::linkForOpening(link)) {
        if (!platform::URL::fromString(*opened)) fail("the link to open is no URL", link);
        if (platform::URL::fromString(link) && *opened != link) fail("a valid link was changed", link);
        if (*opened != link && !onlyURLCharacters(*opened)) fail("encoded link holds other characters", link);
        if (app::linkForOpening(*opened) != opened) fail("encoding again changes the link", link);
    }

    for (const std::optional<std::string>& type :
         {std::optional<std::string>(), std::optional<std::string>("web"), std::optional<std::string>("social"),
          std::optional<std::string>("app"), std::optional<std::string>("video")}) {
        const auto fallback = app::fallbackLink(link, type);
        if (!fallback) continue;
        if (type == "web") {
            if (*fallback != "https://" + link || link.find("://") != std::string::npos) fail("web fallback", link);
        } else if (type == "social" && link.starts_with("whatsapp://")) {
            if (fallback->find(app::kWhatsAppSendPrefix) != std::string::npos) fail("WhatsApp prefix left", link);
        } else if (type == "social") {
            if (link != app::kInstagramLink || *fallback != app::kInstagramWeb) fail("Instagram fallback", link);
        } else if (type == "app") {
            if (link != app::kRateLink || *fallback != app::kStorePage) fail("store fallback", link);
        } else {
            fail("a fallback for a type that has none", link);
        }
    }
    return 0;
}
