/*
 * Turns a page's JSON snapshot into a PageText or refuses it whole. parse hands each array element
 * in order to parseItem, which checks its shape and relies on controlKind and controlNumber for
 * controls. A nullopt from any of them ends the parse.
 */
#include "platform/ui/terminal/PageText.h"

#include <cmath>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace platform {

namespace {

std::optional<PageText::Kind> controlKind(const std::string& name) {
    if (name == "button") return PageText::Kind::Button;
    if (name == "link") return PageText::Kind::Link;
    if (name == "checkbox") return PageText::Kind::Checkbox;
    return std::nullopt;
}

std::optional<int> controlNumber(const Value& v) {
    if (!v.isInteger() && !(v.type() == Value::Type::Double && std::floor(v.doubleValue()) == v.doubleValue()))
        return std::nullopt;
    const double n = v.doubleValue();
    // Infinity passes the whole-number test above and is stopped here; the range check also keeps
    // the cast to int defined.
    if (!(n >= 0 && n <= PageText::kMaxControl)) return std::nullopt;
    return static_cast<int>(n);
}

std::optional<PageText::Item> parseItem(const Value& v) {
    if (!v.isDictionary()) return std::nullopt;
    const Value* text = v.find("t");
    if (text && !text->isString()) return std::nullopt;
    if (const Value* c = v.find("c")) {
        const Value* kind = v.find("k");
        const Value* on = v.find("on");
        if (!kind || !kind->isString() || !text || (on && !on->isBool())) return std::nullopt;
        auto number = controlNumber(*c);
        auto k = controlKind(*kind->asString());
        if (!number || !k) return std::nullopt;
        return PageText::Item{*k, *text->asString(), *number, on && on->boolValue()};
    }
    // "c" was tested first, so it wins over "p", and a break drops any text beside it.
    if (v.find("p")) return PageText::Item{PageText::Kind::Break, {}, -1, false};
    if (text) return PageText::Item{PageText::Kind::Text, *text->asString(), -1, false};
    return std::nullopt;
}

}  // namespace

std::optional<PageText> PageText::parse(std::string_view json) {
    auto value = Value::fromJSON(json);
    if (!value) return std::nullopt;
    const Value* items = value->find("items");
    if (!items || !items->isArray()) return std::nullopt;
    PageText page;
    size_t bytes = 0;
    for (const Value& v : *items->asArray()) {
        auto item = parseItem(v);
        if (!item) return std::nullopt;
        // Skipping instead of stopping keeps the later items checked: a malformed one past the
        // limits still refuses the snapshot.
        if (page.items.size() >= kMaxItems || bytes >= kMaxTextBytes) continue;
        // With 65530 bytes kept, 6 remain: "abcd€" (7 bytes) steps back from 6 to 4 and keeps
        // "abcd".
        if (item->text.size() > kMaxTextBytes - bytes) {
            // Cut on a character boundary, so the kept text stays valid UTF-8.
            size_t keep = kMaxTextBytes - bytes;
            while (keep > 0 && (static_cast<unsigned char>(item->text[keep]) & 0xC0) == 0x80) --keep;
            item->text.resize(keep);
        }
        bytes += item->text.size();
        page.items.push_back(std::move(*item));
    }
    return page;
}

}  // namespace platform
