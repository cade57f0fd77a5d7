/*
 * Turns a configured link into something the system can open and falls back to a web address when
 * it cannot. openMenuItem() drives the path: linkForOpening() validates or encodes the text, the
 * application is asked whether it can open the result, and only a refusal leads to fallbackLink().
 * A failure reported after opening is printed but starts no fallback.
 */
#include "app/screens/MenuLinkOpener.h"

#include <cstring>

#include "app/config/ConsoleLine.h"
#include "platform/net/URL.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/util/Hex.h"

namespace app {

namespace {

bool isLegalInURL(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // strchr also matches the terminating zero, so a NUL byte has to be ruled out first. "%" is
    // missing from the set because the encoder judges it by what follows.
    return c != '\0' && std::strchr("-._~:/?#[]@!$&'()*+,;=", c) != nullptr;
}

// Works byte by byte: "a b" gives "a%20b", and a two-byte UTF-8 character gives two escapes.
std::string encodeIllegalCharacters(std::string_view link) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < link.size(); ++i) {
        const char c = link[i];
        // Only "%" with two hex digits after it is kept: "%20" stays, while "50%" becomes "50%25".
        const bool escape = c == '%' && i + 2 < link.size() && platform::hexDigitValue(link[i + 1]) >= 0 &&
                            platform::hexDigitValue(link[i + 2]) >= 0;
        if (isLegalInURL(c) || escape) {
            out += c;
        } else {
            // Unsigned, because a negative char would give an index outside the digit table.
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty, or the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

std::optional<std::string> linkForOpening(std::string_view link) {
    if (platform::URL::fromString(link)) return std::string(link);
    std::string encoded = encodeIllegalCharacters(link);
    if (platform::URL::fromString(encoded)) return encoded;
    return std::nullopt;
}

std::optional<std::string> fallbackLink(std::string_view link, const std::optional<std::string>& type) {
    if (!type) return std::nullopt;
    if (*type == "web") {
        if (link.find("://") != std::string_view::npos) return std::nullopt;
        return "https://" + std::string(link);
    }
    if (*type == "social") {
        if (link.starts_with("whatsapp://")) return replaceAll(std::string(link), kWhatsAppSendPrefix, kWhatsAppWebPrefix);
        if (link == kInstagramLink) return std::string(kInstagramWeb);
        return std::nullopt;
    }
    if (*type == "app" && link == kRateLink) return std::string(kStorePage);
    return std::nullopt;
}

void openMenuItem(const MenuItem& item) {
    if (!item.url) return;
    const auto text = linkForOpening(*item.url);
    if (!text) return;
    const auto url = platform::URL::fromString(*text);
    if (!url) return;
    auto application = platform::UIApplication::sharedApplication();
    const std::string description = url->absoluteString();
    if (application->canOpenURL(description)) {
        // The text is captured by value because the answer may come after this function has
        // returned.
        application->openURL(description, {}, [description](bool success) {
            if (!success) printConsoleLine(kFailedToOpenURLPrefix + description);
        });
        return;
    }
    printConsoleLine(kCannotOpenURLPrefix + description);
    const auto fallback = fallbackLink(*item.url, item.type);
    if (!fallback) return;
    const auto fallbackURL = platform::URL::fromString(*fallback);
    if (!fallbackURL) return;
    application->openURL(fallbackURL->absoluteString(), {});
}

}  // namespace app
