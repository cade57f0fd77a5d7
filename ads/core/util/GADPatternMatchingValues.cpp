/*
 * Finds a value in nested dictionaries by key path and turns values into text. The text is built
 * recursively, with arrays and dictionaries joined by configurable separators. An optional pattern
 * then picks a part out of the finished text, so it sees the joined form and not the single
 * elements.
 */
#include "ads/core/util/GADPatternMatchingValues.h"

#include "ads/core/util/GADRegexHelpers.h"

namespace {

// The texts put between array elements, between a key and its value, and between dictionary
// entries, in that order.
struct Separators {
    std::string list;
    std::string inside;
    std::string between;
};

// The limits apply to the outermost container only, since nested calls pass 0, which means no
// limit. With the default separators {"k": ["a", "b"]} becomes "k=a,b", and [["a", "b"], "c"]
// becomes "a,b,c".
std::optional<std::string> valueText(const platform::Value& value, const Separators& separators, size_t maximumLength,
                                     size_t maximumCount) {
    if (const std::string* text = value.asString()) return *text;
    if (value.isNumber()) return value.stringValue();
    if (const platform::Value::Array* array = value.asArray()) {
        std::vector<std::string> kept;
        for (const platform::Value& element : *array) {
            // Counts the elements kept, not those visited: with a maximum of 2, ["a", "", "b",
            // "c"] gives "a,b".
            if (maximumCount && kept.size() >= maximumCount) break;
            std::optional<std::string> text = valueText(element, separators, 0, 0);
            if (!text || text->empty()) continue;
            // Too long an element is left out whole, not cut. A nested container is measured by
            // its joined text.
            if (maximumLength && platform::utf16Length(*text) > maximumLength) continue;
            kept.push_back(std::move(*text));
        }
        if (kept.empty()) return std::nullopt;
        std::string joined;
        for (size_t i = 0; i < kept.size(); ++i) joined += (i ? separators.list : "") + kept[i];
        return joined;
    }
    if (const platform::Value::Dictionary* dictionary = value.asDictionary()) {
        std::string joined;
        size_t count = 0;
        for (const auto& [key, entry] : *dictionary) {
            // Dictionary entries obey the count limit but not the length limit.
            if (maximumCount && count >= maximumCount) break;
            std::optional<std::string> text = valueText(entry, separators, 0, 0);
            if (key.empty() || !text || text->empty()) continue;
            joined += (count++ ? separators.between : "") + key + separators.inside + *text;
        }
        if (joined.empty()) return std::nullopt;
        return joined;
    }
    return std::nullopt;
}

}  // namespace

std::optional<platform::Value> GADPatternMatchingEvaluate(const std::vector<std::string>& keyPath,
                                                          const platform::Value::Dictionary& dictionary) {
    if (keyPath.empty()) return std::nullopt;
    const platform::Value::Dictionary* current = &dictionary;
    // Stops before the last key, which may hold a value of any type. For the path a, b only "a"
    // must select a dictionary; a path of one key skips the loop.
    for (size_t i = 0; i + 1 < keyPath.size(); ++i) {
        auto entry = current->find(keyPath[i]);
        if (entry == current->end() || !entry->second.asDictionary()) return std::nullopt;
        current = entry->second.asDictionary();
    }
    auto last = current->find(keyPath.back());
    if (last == current->end()) return std::nullopt;
    return last->second;
}

std::optional<std::string> GADPatternMatchingValueString(const std::optional<platform::Value>& value,
                                                         std::string_view listSeparator, std::string_view pairInside,
                                                         std::string_view pairBetween,
                                                         std::string_view extractionPattern, size_t maximumLength,
                                                         size_t maximumCount) {
    if (!value) return std::nullopt;
    // Because empty separators are replaced, a caller cannot ask for parts joined without one.
    const Separators separators{listSeparator.empty() ? "," : std::string(listSeparator),
                                pairInside.empty() ? "=" : std::string(pairInside),
                                pairBetween.empty() ? "&" : std::string(pairBetween)};
    std::optional<std::string> text = valueText(*value, separators, maximumLength, maximumCount);
    // An empty string skips the pattern and is returned as an empty text, not as none.
    if (!extractionPattern.empty() && text && !text->empty()) return GADRegexFirstMatchGroups(extractionPattern, *text);
    return text;
}
