#include "platform/util/RegularExpression.h"

#include <unicode/uregex.h>

#include <climits>
#include <cstdint>
#include <mutex>

#include "platform/util/UTF16.h"

namespace platform {

struct RegularExpression::Compiled {
    Compiled(std::string p, NSRegularExpressionOptions o, URegularExpression* r)
        : pattern(std::move(p)), options(o), regex(r) {}
    ~Compiled() { uregex_close(regex); }
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;

    std::string pattern;
    NSRegularExpressionOptions options;
    // The master copy; searches run on clones, since a matcher carries per-search state.
    URegularExpression* regex;
    mutable std::mutex cloneMutex;
};

namespace {

// Matching work allowed per match attempt, in ICU's units of 10,000 engine steps (about a
// millisecond each). Real patterns need a tiny fraction of it; a pattern from outside that
// backtracks without end stops there instead of hanging the caller.
constexpr int32_t kSearchStepLimit = 500;

struct RegexCloseDeleter {
    void operator()(URegularExpression* r) const { uregex_close(r); }
};
using UniqueRegex = std::unique_ptr<URegularExpression, RegexCloseDeleter>;

uint32_t icuFlags(NSRegularExpressionOptions options) {
    uint32_t flags = 0;
    if (options & NSRegularExpressionCaseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options & NSRegularExpressionAllowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
    if (options & NSRegularExpressionIgnoreMetacharacters) flags |= UREGEX_LITERAL;
    if (options & NSRegularExpressionDotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    if (options & NSRegularExpressionAnchorsMatchLines) flags |= UREGEX_MULTILINE;
    if (options & NSRegularExpressionUseUnixLineSeparators) flags |= UREGEX_UNIX_LINES;
    if (options & NSRegularExpressionUseUnicodeWordBoundaries) flags |= UREGEX_UWORD;
    return flags;
}

const UChar* uchars(const std::u16string& s) { return reinterpret_cast<const UChar*>(s.c_str()); }

// Runs the search and returns at most `limit` matches.
std::vector<TextCheckingResult> search(const RegularExpression::Compiled& compiled, const std::u16string& text,
                                       NSMatchingOptions options, std::optional<NSRange> range, size_t limit) {
    std::vector<TextCheckingResult> results;
    const NSRange region = range.value_or(NSRange{0, text.size()});
    if (text.size() > INT32_MAX || region.location > text.size() || region.length > text.size() - region.location ||
        limit == 0) {
        return results;
    }
    UErrorCode status = U_ZERO_ERROR;
    UniqueRegex regex;
    {
        std::lock_guard<std::mutex> lock(compiled.cloneMutex);
        regex.reset(uregex_clone(compiled.regex, &status));
    }
    if (U_FAILURE(status) || !regex) {
        return results;
    }
    uregex_setText(regex.get(), uchars(text), static_cast<int32_t>(text.size()), &status);
    uregex_setRegion64(regex.get(), static_cast<int64_t>(region.location), static_cast<int64_t>(NSMaxRange(region)),
                       &status);
    uregex_useTransparentBounds(regex.get(), (options & NSMatchingWithTransparentBounds) != 0, &status);
    uregex_useAnchoringBounds(regex.get(), (options & NSMatchingWithoutAnchoringBounds) == 0, &status);
    uregex_setTimeLimit(regex.get(), kSearchStepLimit, &status);
    const int32_t groups = uregex_groupCount(regex.get(), &status);
    if (U_FAILURE(status)) {
        return results;
    }
    int64_t expectedStart = static_cast<int64_t>(region.location);
    while (results.size() < limit) {
        const UBool found = uregex_findNext(regex.get(), &status);
        if (U_FAILURE(status) || !found) {
            break;
        }
        const int64_t start = uregex_start64(regex.get(), 0, &status);
        if ((options & NSMatchingAnchored) && start != expectedStart) {
            break;
        }
        std::vector<NSRange> ranges;
        ranges.reserve(static_cast<size_t>(groups) + 1);
        for (int32_t g = 0; g <= groups; ++g) {
            const int64_t s = uregex_start64(regex.get(), g, &status);
            const int64_t e = uregex_end64(regex.get(), g, &status);
            if (s < 0 || e < s) {
                ranges.push_back({NSNotFound, 0});
            } else {
                ranges.push_back({static_cast<NSUInteger>(s), static_cast<NSUInteger>(e - s)});
            }
        }
        if (U_FAILURE(status)) {
            break;
        }
        expectedStart = static_cast<int64_t>(NSMaxRange(ranges[0]));
        results.emplace_back(std::move(ranges));
    }
    return results;
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

void appendGroup(std::u16string& out, const TextCheckingResult& result, size_t index, const std::u16string& text) {
    const NSRange r = result.rangeAtIndex(index);
    if (r.location == NSNotFound || r.location > text.size() || r.length > text.size() - r.location) {
        return;
    }
    out.append(text, r.location, r.length);
}

void expandTemplate(std::u16string& out, const TextCheckingResult& result, const std::u16string& text,
                    const std::u16string& templ) {
    for (size_t i = 0; i < templ.size(); ++i) {
        const char16_t c = templ[i];
        if (c == u'\\') {
            if (i + 1 < templ.size()) {
                out += templ[++i];
            }
            continue;
        }
        if (c == u'$' && i + 1 < templ.size() && isDigit(templ[i + 1])) {
            size_t group = templ[++i] - u'0';
            while (i + 1 < templ.size() && isDigit(templ[i + 1]) &&
                   group * 10 + (templ[i + 1] - u'0') < result.numberOfRanges()) {
                group = group * 10 + (templ[++i] - u'0');
            }
            appendGroup(out, result, group, text);
            continue;
        }
        out += c;
    }
}

}  // namespace

NSRange TextCheckingResult::rangeAtIndex(size_t index) const {
    if (index >= ranges_.size()) {
        return {NSNotFound, 0};
    }
    return ranges_[index];
}

Result<RegularExpression> RegularExpression::make(std::string_view pattern, NSRegularExpressionOptions options) {
    const std::u16string pattern16 = utf16FromUTF8(pattern);
    if (pattern16.size() > INT32_MAX) {
        return Error(kCocoaErrorDomain, kRegularExpressionInvalidPatternCode);
    }
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    URegularExpression* regex = uregex_open(uchars(pattern16), static_cast<int32_t>(pattern16.size()),
                                            icuFlags(options), &parseError, &status);
    if (U_FAILURE(status) || regex == nullptr) {
        uregex_close(regex);
        const std::string text(pattern);
        return Error(kCocoaErrorDomain, kRegularExpressionInvalidPatternCode,
                     {{kInvalidValueKey, Value(text)},
                      {kLocalizedDescriptionKey, Value("The value \u201c" + text + "\u201d is invalid.")}});
    }
    return RegularExpression(std::make_shared<const Compiled>(std::string(pattern), options, regex));
}

const std::string& RegularExpression::pattern() const { return compiled_->pattern; }

NSRegularExpressionOptions RegularExpression::options() const { return compiled_->options; }

size_t RegularExpression::numberOfCaptureGroups() const {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t groups = uregex_groupCount(compiled_->regex, &status);
    return U_SUCCESS(status) && groups > 0 ? static_cast<size_t>(groups) : 0;
}

std::vector<TextCheckingResult> RegularExpression::matches(std::string_view string, NSMatchingOptions options,
                                                           std::optional<NSRange> range) const {
    return search(*compiled_, utf16FromUTF8(string), options, range, SIZE_MAX);
}

std::optional<TextCheckingResult> RegularExpression::firstMatch(std::string_view string, NSMatchingOptions options,
                                                                std::optional<NSRange> range) const {
    std::vector<TextCheckingResult> results = search(*compiled_, utf16FromUTF8(string), options, range, 1);
    if (results.empty()) {
        return std::nullopt;
    }
    return std::move(results.front());
}

size_t RegularExpression::numberOfMatches(std::string_view string, NSMatchingOptions options,
                                          std::optional<NSRange> range) const {
    return matches(string, options, range).size();
}

NSRange RegularExpression::rangeOfFirstMatch(std::string_view string, NSMatchingOptions options,
                                             std::optional<NSRange> range) const {
    const auto match = firstMatch(string, options, range);
    return match ? match->range() : NSRange{NSNotFound, 0};
}

std::string RegularExpression::stringByReplacingMatches(std::string_view string, std::string_view templ,
                                                        NSMatchingOptions options,
                                                        std::optional<NSRange> range) const {
    const std::u16string text = utf16FromUTF8(string);
    const std::u16string templ16 = utf16FromUTF8(templ);
    const std::vector<TextCheckingResult> results = search(*compiled_, text, options, range, SIZE_MAX);
    if (results.empty()) {
        return std::string(string);
    }
    std::u16string out;
    out.reserve(text.size());
    size_t copied = 0;
    for (const TextCheckingResult& result : results) {
        const NSRange r = result.range();
        out.append(text, copied, r.location - copied);
        expandTemplate(out, result, text, templ16);
        copied = NSMaxRange(r);
    }
    out.append(text, copied, std::u16string::npos);
    return utf8FromUTF16(out);
}

std::string RegularExpression::replacementString(const TextCheckingResult& result, std::string_view string,
                                                 std::string_view templ) const {
    std::u16string out;
    expandTemplate(out, result, utf16FromUTF8(string), utf16FromUTF8(templ));
    return utf8FromUTF16(out);
}

std::string RegularExpression::escapedPattern(std::string_view text) {
    static constexpr std::string_view kMetacharacters = "*?+[(){}^$|\\./";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (kMetacharacters.find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string RegularExpression::escapedTemplate(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' || c == '$') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

}  // namespace platform
