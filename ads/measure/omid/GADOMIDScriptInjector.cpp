/*
 * Finds the insertion point by text search, without parsing the HTML. injectScriptContent wraps
 * the script in an element, stringFromHtml converts the page to UTF-16, and indexForScriptInHtml
 * searches the stretches between comments for tags. That search may rewrite a self-closing tag, so
 * the index it returns belongs to the changed text, into which the element is then inserted.
 */
#include "ads/measure/omid/GADOMIDScriptInjector.h"

#include "platform/util/RegularExpression.h"
#include "platform/util/UTF16.h"

using platform::NSRange;
using platform::NSUInteger;

namespace {

constexpr const char* kOMIDErrorDomain = "com.omid.library";
constexpr int64_t kOMIDErrorEmptyScript = 1501;

// The comment's body may hold single hyphens but no two in a row, and whitespace may stand before
// the closing bracket.
constexpr const char* kCommentPattern = "\\<![ \\r\\n\\t]*(--([^\\-]|[\\r\\n]|-[^\\-])*--[ \\r\\n\\t]*)\\>";
constexpr const char* kTagPattern = "(<head[^>]*>|<body[^>]*>|<html[^>]*>|<!DOCTYPE[^>]*>)";

// Both patterns are constants that compile; they are built once and shared between threads.
platform::RegularExpression expression(const char* pattern) {
    return *platform::RegularExpression::make(pattern, platform::NSRegularExpressionCaseInsensitive);
}

const platform::RegularExpression& commentExpression() {
    static const platform::RegularExpression compiled = expression(kCommentPattern);
    return compiled;
}

const platform::RegularExpression& tagExpression() {
    static const platform::RegularExpression compiled = expression(kTagPattern);
    return compiled;
}

std::u16string lowercasedASCII(std::u16string text) {
    for (auto& c : text) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return text;
}

}  // namespace

platform::Result<std::string> GADOMIDScriptInjector::injectScriptContent(const std::optional<std::string>& script,
                                                                        const std::string& html) {
    if (script && script->empty()) {
        return platform::Error::withDescription(kOMIDErrorDomain, kOMIDErrorEmptyScript, "Script can not be empty.");
    }
    return stringFromHtml(html, "<script type=\"text/javascript\">" + script.value_or("") + "</script>");
}

std::string GADOMIDScriptInjector::stringFromHtml(const std::string& html, const std::string& scriptElement) {
    std::u16string text = platform::utf16FromUTF8(html);
    const NSUInteger index = indexForScriptInHtml(text);
    text.insert(index, platform::utf16FromUTF8(scriptElement));
    return platform::utf8FromUTF16(text);
}

std::vector<NSRange> GADOMIDScriptInjector::commentsInHtml(const std::u16string& html) {
    std::vector<NSRange> comments;
    for (const auto& match : commentExpression().matches(platform::utf8FromUTF16(html))) comments.push_back(match.range());
    // The empty range closes the last stretch, so text after the final comment, or a page without
    // comments, is searched too.
    comments.push_back({html.size(), 0});
    return comments;
}

std::u16string GADOMIDScriptInjector::tagFromHtml(const std::u16string& html, NSRange range) {
    // Keeps substr from throwing; near the end of the text the result may be shorter than four
    // units.
    if (range.location >= html.size()) return {};
    return html.substr(range.location + 1, 4);
}

NSRange GADOMIDScriptInjector::replaceSelfClosingTagInHtml(std::u16string& html, NSRange tagRange) {
    const NSUInteger end = platform::NSMaxRange(tagRange);
    // The length test keeps the unsigned end - 2 from wrapping.
    if (tagRange.length < 2 || end > html.size() || html.compare(end - 2, 2, u"/>") != 0) return tagRange;
    // A self-closing head tag of 7 characters at 0 gives the range {0, 6}: its last two characters
    // shrink to one, and the added closing tag lies outside the range.
    html.replace(end - 2, 2, u"></" + tagFromHtml(html, tagRange) + u">");
    return {tagRange.location, tagRange.length - 1};
}

NSUInteger GADOMIDScriptInjector::indexForScriptInHtml(std::u16string& html) {
    const std::string utf8 = platform::utf8FromUTF16(html);
    std::optional<NSRange> headOrBody;
    std::optional<NSRange> htmlTag;
    std::optional<NSRange> doctype;
    NSUInteger stretchStart = 0;
    // If a 6-character html tag is followed by a 13-character comment and a 6-character body tag,
    // the stretches are {0, 6} and {19, 6}; the second yields the body tag, and the script goes in
    // at 25.
    for (const NSRange& comment : commentsInHtml(html)) {
        const NSRange stretch{stretchStart, comment.location - stretchStart};
        for (const auto& match : tagExpression().matches(utf8, 0, stretch)) {
            const std::u16string name = lowercasedASCII(tagFromHtml(html, match.range()));
            // The first head or body match ends the search; html and doctype matches are kept as
            // fallbacks, a later one replacing an earlier one.
            if (name == u"head" || name == u"body") {
                headOrBody = match.range();
                break;
            }
            (name == u"html" ? htmlTag : doctype) = match.range();
        }
        if (headOrBody) break;
        stretchStart = platform::NSMaxRange(comment);
    }
    NSRange chosen{0, 0};
    if (headOrBody) {
        chosen = replaceSelfClosingTagInHtml(html, *headOrBody);
    } else if (htmlTag) {
        chosen = replaceSelfClosingTagInHtml(html, *htmlTag);
    } else if (doctype) {
        chosen = *doctype;
    }
    return platform::NSMaxRange(chosen);
}
