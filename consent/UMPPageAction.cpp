/*
 * Decodes what the form page reports back. UMPPageAction::fromURLString splits the URL's query
 * into decoded items and picks out the name and arguments, while UMPStatusOutcome::fromStatus
 * judges a status text by its first five characters. A URL that names no action still gives a
 * result, with an empty name, so callers must check for that.
 */
#include "consent/UMPPageAction.h"

#include <cctype>
#include <map>

#include "consent/UMPError.h"
#include "consent/UMPInfoUpdateResponse.h"
#include "platform/net/PercentEncoding.h"

namespace {

constexpr std::string_view kScheme = "consent://";

// Query items of the URL text; items whose name or value cannot be decoded are dropped.
std::map<std::string, std::string> queryItems(std::string_view url) {
    std::map<std::string, std::string> items;
    const size_t question = url.find('?');
    if (question == std::string_view::npos) return items;
    std::string_view query = url.substr(question + 1);
    if (size_t hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        std::string_view item = query.substr(0, amp);
        // Advances past this item before the skips below, so each `continue` still makes progress.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        // Splitting comes before decoding, so an encoded & or = inside a value stays part of that
        // value.
        auto name = platform::removingPercentEncoding(item.substr(0, eq));
        auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                                  : platform::removingPercentEncoding(item.substr(eq + 1));
        if (!name || !value) continue;
        items[*name] = *value;
    }
    return items;
}

}  // namespace

std::optional<UMPPageAction> UMPPageAction::fromURLString(std::string_view urlText) {
    if (urlText.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    auto items = queryItems(urlText);
    UMPPageAction action;
    if (auto it = items.find("action"); it != items.end()) action.name = it->second;
    // `args=%7B%7D` decodes to {} and gives an empty dictionary, not nullopt.
    if (auto it = items.find("args"); it != items.end()) action.arguments = UMPParseJSONObject(it->second);
    return action;
}

UMPStatusOutcome UMPStatusOutcome::fromStatus(const std::optional<std::string>& status) {
    if (!status || status->empty()) return {ump_text::kNoInformation};
    // "ERROR x" matches and is returned in its original case; "err" is too short and counts as no
    // error.
    if (status->size() >= 5) {
        std::string head = status->substr(0, 5);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (head == "error") return {*status};
    }
    return {};
}
