/*
 * Maps the letter case of UTF-8 text through ICU and compares texts without regard to case. Since
 * ICU works on UTF-16, text is converted on the way in and mapped results are converted back on
 * the way out. Lower and upper case go through one shared helper that takes the ICU function as an
 * argument. Capitalizing instead splits the text into runs of separators and words and title-cases
 * each word by itself. If ICU reports a failure while mapping, the text concerned is kept with its
 * case unchanged.
 */
#include "platform/util/TextCase.h"

#include <unicode/ucasemap.h>
#include <unicode/ustring.h>

#include <memory>
#include <string>

#include "platform/util/Trimming.h"
#include "platform/util/UTF16.h"

namespace platform {
namespace {

using CaseFunction = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// Runs an ICU case function with the usual measure-then-fill protocol. On failure the text
// comes back unchanged rather than lost.
std::u16string mapCase(CaseFunction function, const std::u16string& text, const std::string& locale) {
    if (text.empty()) {
        return text;
    }
    // The 16 spare units cover modest growth. Seventeen "ß" get a buffer of 33 units but
    // upper-case to 34, so the first call overflows and the second runs with exactly 34.
    std::u16string out(text.size() + 16, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = function(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                              reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                              locale.c_str(), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<size_t>(length), u'\0');
        // ICU functions return at once when the status passed in already holds a failure, so
        // without this reset the second call would do nothing.
        status = U_ZERO_ERROR;
        length = function(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                          reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                          locale.c_str(), &status);
    }
    // A result that exactly fills the buffer leaves only a "not terminated" warning, which
    // U_FAILURE does not count as an error.
    if (U_FAILURE(status)) {
        return text;
    }
    out.resize(static_cast<size_t>(length));
    return out;
}

// One word: its first character title-cased, the rest lower-cased (no word breaking inside it,
// and no skipping of leading punctuation).
std::u16string titleWord(UCaseMap* map, const std::u16string& word) {
    std::u16string out(word.size() + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucasemap_toTitle(map, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                      reinterpret_cast<const UChar*>(word.data()),
                                      static_cast<int32_t>(word.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        length = ucasemap_toTitle(map, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                  reinterpret_cast<const UChar*>(word.data()), static_cast<int32_t>(word.size()),
                                  &status);
    }
    if (U_FAILURE(status)) {
        return word;
    }
    // Cuts off the unused tail of the buffer, which would otherwise stay in the text as NUL
    // characters.
    out.resize(static_cast<size_t>(length));
    return out;
}

// Surrogate units count as word characters, so both halves of a pair always land in the same run
// and are never split between two words.
bool isSeparatorUnit(char16_t unit) {
    // Every white space or newline character is in the Basic Multilingual Plane.
    return !(unit >= 0xD800 && unit <= 0xDFFF) && isWhitespaceOrNewline(unit);
}

std::string capitalize(std::string_view text, const std::string& locale) {
    const std::u16string units = utf16FromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    // One case map serves all the words, and the deleter closes it on every return path.
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(
        ucasemap_open(locale.c_str(), U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT, &status), &ucasemap_close);
    if (U_FAILURE(status) || !map) {
        return std::string(text);
    }
    std::u16string out;
    out.reserve(units.size());
    size_t i = 0;
    while (i < units.size()) {
        // Each pass takes the longest run of one kind starting at i. "hi  (bob" gives "hi", two
        // spaces and "(bob", and comes out as "Hi  (bob". Separators are copied as they are, so
        // spacing is preserved. The unit at i always belongs to its own run, so j ends beyond i
        // and the loop advances.
        size_t j = i;
        if (isSeparatorUnit(units[i])) {
            while (j < units.size() && isSeparatorUnit(units[j])) {
                ++j;
            }
            out.append(units, i, j - i);
        } else {
            while (j < units.size() && !isSeparatorUnit(units[j])) {
                ++j;
            }
            out += titleWord(map.get(), units.substr(i, j - i));
        }
        i = j;
    }
    return utf8FromUTF16(out);
}

}  // namespace

std::string lowercaseString(std::string_view text) { return lowercaseString(text, ""); }
std::string uppercaseString(std::string_view text) { return uppercaseString(text, ""); }
std::string capitalizedString(std::string_view text) { return capitalizedString(text, ""); }

std::string lowercaseString(std::string_view text, std::string_view localeIdentifier) {
    // The locale is copied into a std::string because ICU expects a NUL-terminated name, which a
    // string_view does not guarantee.
    return utf8FromUTF16(mapCase(&u_strToLower, utf16FromUTF8(text), std::string(localeIdentifier)));
}

std::string uppercaseString(std::string_view text, std::string_view localeIdentifier) {
    return utf8FromUTF16(mapCase(&u_strToUpper, utf16FromUTF8(text), std::string(localeIdentifier)));
}

std::string capitalizedString(std::string_view text, std::string_view localeIdentifier) {
    return capitalize(text, std::string(localeIdentifier));
}

NSComparisonResult caseInsensitiveCompare(std::string_view a, std::string_view b) {
    const std::u16string a16 = utf16FromUTF8(a);
    const std::u16string b16 = utf16FromUTF8(b);
    UErrorCode status = U_ZERO_ERROR;
    // Full case folding can change lengths, so "Straße" and "STRASSE" compare as the same. Only
    // the sign of the result is used.
    const int32_t order = u_strCaseCompare(reinterpret_cast<const UChar*>(a16.data()), static_cast<int32_t>(a16.size()),
                                           reinterpret_cast<const UChar*>(b16.data()), static_cast<int32_t>(b16.size()),
                                           U_FOLD_CASE_DEFAULT, &status);
    if (order < 0) {
        return NSComparisonResult::OrderedAscending;
    }
    return order > 0 ? NSComparisonResult::OrderedDescending : NSComparisonResult::OrderedSame;
}

}  // namespace platform
