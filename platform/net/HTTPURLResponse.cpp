/*
 * Answers questions about a response from its stored header fields, working each answer out afresh
 * on every call, so no parsed value is kept. The length, type and charset getters look their field
 * up through headerValue, which yields a null pointer when the field is absent, then clean the
 * text with trim and lower. Absent or unusable text becomes -1 or nullopt, not an error.
 */
#include "platform/net/HTTPURLResponse.h"

#include <cctype>

namespace platform {
namespace {

std::string trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return std::string(text.substr(b, e - b));
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

HTTPURLResponse::HTTPURLResponse(URL url, int statusCode, std::string httpVersion,
                                 HTTPHeaderFields headerFields)
    : url_(std::move(url)),
      statusCode_(statusCode),
      httpVersion_(std::move(httpVersion)),
      headers_(std::move(headerFields)) {}

std::optional<std::string> HTTPURLResponse::valueForHTTPHeaderField(std::string_view name) const {
    const std::string* value = headerValue(headers_, name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

int64_t HTTPURLResponse::expectedContentLength() const {
    const std::string* value = headerValue(headers_, "Content-Length");
    if (!value) return -1;
    const std::string text = trim(*value);
    // Eighteen digits stay below 10^18, which fits int64_t, so the loop cannot overflow. Longer
    // text counts as unknown.
    if (text.empty() || text.size() > 18) return -1;
    int64_t length = 0;
    for (char c : text) {
        // One non-digit voids the whole value: "-5" and a joined "10, 10" both give -1.
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        length = length * 10 + (c - '0');
    }
    return length;
}

std::optional<std::string> HTTPURLResponse::mimeType() const {
    const std::string* value = headerValue(headers_, "Content-Type");
    if (!value) return std::nullopt;
    // Without a ';' find gives npos and substr takes everything. "Text/HTML; charset=UTF-8" gives
    // "text/html".
    std::string type = lower(trim(value->substr(0, value->find(';'))));
    if (type.empty()) return std::nullopt;
    return type;
}

std::optional<std::string> HTTPURLResponse::textEncodingName() const {
    const std::string* value = headerValue(headers_, "Content-Type");
    if (!value) return std::nullopt;
    size_t pos = value->find(';');
    while (pos != std::string::npos) {
        const size_t next = value->find(';', pos + 1);
        // The text between this ';' and the next, or the end. In `text/html; charset="UTF-8"` pos
        // is 9, the parameter is `charset="UTF-8"`, and the result is "utf-8".
        std::string param = trim(std::string_view(*value).substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1));
        const size_t eq = param.find('=');
        if (eq != std::string::npos && lower(trim(param.substr(0, eq))) == "charset") {
            std::string charset = trim(param.substr(eq + 1));
            // The size check keeps a lone quote from matching as both the opening and the closing
            // one.
            if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"') {
                charset = charset.substr(1, charset.size() - 2);
            }
            if (!charset.empty()) return lower(charset);
        }
        pos = next;
    }
    return std::nullopt;
}

}  // namespace platform
