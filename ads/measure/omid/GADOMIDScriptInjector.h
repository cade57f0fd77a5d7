#pragma once
// Puts a script element into a creative's HTML so that it runs before the creative's own
// scripts: right after the first opening head or body tag, else after the html tag, else after
// the document type declaration, else at the very start. Tags inside HTML comments do not count,
// and a self-closing head, body or html tag is opened up so the script can stand inside it.
//
// Text only, no state. Positions and ranges count UTF-16 code units, as the phone's strings do;
// HTML that is not valid UTF-8 comes back with each bad byte replaced by U+FFFD.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/util/NSRange.h"

class GADOMIDScriptInjector {
public:
    // The HTML with "<script type="text/javascript">SCRIPT</script>" put in; error 1501 for an
    // empty script. A missing script gives an empty element.
    static platform::Result<std::string> injectScriptContent(const std::optional<std::string>& script,
                                                             const std::string& html);
    // The HTML with `scriptElement` (a whole element) put in.
    static std::string stringFromHtml(const std::string& html, const std::string& scriptElement);
    // Where the element goes in `html`; may open up one self-closing tag of `html` first.
    static platform::NSUInteger indexForScriptInHtml(std::u16string& html);
    // Opens up a self-closing tag at `tagRange` ("<head/>" becomes "<head></head>") and answers
    // the range of the opening tag; any other tag is left as it is.
    static platform::NSRange replaceSelfClosingTagInHtml(std::u16string& html, platform::NSRange tagRange);
    // The four characters after the tag's "<", as written.
    static std::u16string tagFromHtml(const std::u16string& html, platform::NSRange range);
    // Every HTML comment in document order, then an empty range at the end of the text.
    static std::vector<platform::NSRange> commentsInHtml(const std::u16string& html);
};
