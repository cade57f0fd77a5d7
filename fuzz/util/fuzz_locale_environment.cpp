// The locale from the environment: the input holds the values of LC_ALL, LC_MESSAGES, LANG and
// LANGUAGE, separated by NUL bytes (a missing or empty one is unset). Whatever they say, the
// current identifier is made of letters, digits and "_", the language is 2 to 8 lowercase
// letters, a region is two capital letters or three digits, and the preferred languages are a
// non-empty list of well-formed language tags. Reading an identifier again changes nothing.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/util/Locale.h"

namespace {

void fail(const char* what, const std::string& value) {
    std::fprintf(stderr, "%s: \"%s\"\n", what, value.c_str());
    std::abort();
}

bool all(std::string_view text, int (*test)(int)) {
    for (const char c : text)
        if (!test(static_cast<unsigned char>(c))) return false;
    return true;
}

int identifierCharacter(int c) { return std::isalnum(c) || c == '_'; }

// Subtags of letters and digits, 1 to 8 long, joined by "-".
bool wellFormedTag(const std::string& tag) {
    size_t start = 0;
    while (true) {
        const size_t end = std::min(tag.find('-', start), tag.size());
        const std::string_view subtag(tag.data() + start, end - start);
        if (subtag.empty() || subtag.size() > 8 || !all(subtag, [](int c) { return std::isalnum(c); })) return false;
        if (end == tag.size()) return true;
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
    size_t start = 0;
    for (const char* name : names) {
        const size_t end = std::min(input.find('\0', start), input.size());
        const std::string value = start < input.size() ? input.substr(start, end - start) : std::string();
        if (value.empty()) {
            unsetenv(name);
        } else {
            setenv(name, value.c_str(), 1);
        }
        start = end + 1;
    }

    const std::string identifier = platform::Locale::currentIdentifier();
    if (identifier.empty() || !all(identifier, identifierCharacter)) fail("identifier", identifier);
    if (platform::Locale::identifierFromPosixOrTag(identifier) != identifier) fail("identifier read again", identifier);

    const std::string language = platform::Locale::languageCode();
    if (language.size() < 2 || language.size() > 8 || !all(language, [](int c) { return std::islower(c); }))
        fail("language", language + " of " + identifier);

    if (const auto region = platform::Locale::regionCode()) {
        const bool letters = region->size() == 2 && all(*region, [](int c) { return std::isupper(c); });
        const bool digits = region->size() == 3 && all(*region, [](int c) { return std::isdigit(c); });
        if (!letters && !digits) fail("region", *region + " of " + identifier);
    }

    const std::vector<std::string> languages = platform::Locale::preferredLanguages();
    if (languages.empty()) fail("no preferred language", identifier);
    for (const std::string& tag : languages)
        if (!wellFormedTag(tag)) fail("preferred language", tag);

    const std::string direct = platform::Locale::identifierFromPosixOrTag(input);
    if (direct.empty() || !all(direct, identifierCharacter) || platform::Locale::identifierFromPosixOrTag(direct) != direct)
        fail("identifier of the whole input", direct);
    return 0;
}
