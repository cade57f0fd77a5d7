/*
 * Checks where a script element lands in a creative's HTML and what is refused. Two tests go
 * through `injectScriptContent`, which wraps the script in an element, places it and returns a
 * result that must be tested before it is read; another also calls `stringFromHtml`, which places
 * a ready-made element. The last two tests take the smaller steps alone: finding comments, opening
 * a self-closing tag and reading a tag's name. Those steps work on UTF-16 text and ranges of
 * {location, length}, while the whole-page calls take and give UTF-8. The tests share no state, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/measure/omid/GADOMIDScriptInjector.h"

namespace {

TEST(ScriptInjectorTest, PutsTheElementAtTheFirstPlaceThatExists) {
    struct Case {
        const char* name;
        const char* html;
        const char* expected;
    };
    // The rows pin the order of preference: the first head or body outside comments, whichever
    // comes earlier, then the last html tag, then the last doctype, then the very start of the
    // text. A self-closing head, body or html gains a closing tag so that the script sits inside
    // it; a doctype does not. In the UTF-16 row the place after `<body>` is unit 25 but byte 28,
    // since the emoji takes two units and four bytes and the accented letter one unit and two
    // bytes; cutting the UTF-8 text at 25 would split the tag.
    const std::vector<Case> cases = {
        {"after the head tag", "<!DOCTYPE html><html><head><title>t</title></head><body></body></html>",
         "<!DOCTYPE html><html><head><script type=\"text/javascript\">S</script><title>t</title></head><body></body></html>"},
        {"a commented-out head tag is skipped", "<html><!-- <head> --><head></head></html>",
         "<html><!-- <head> --><head><script type=\"text/javascript\">S</script></head></html>"},
        {"the first head or body outside comments wins", "<head><!-- c --><body>x",
         "<head><script type=\"text/javascript\">S</script><!-- c --><body>x"},
        {"a self-closing doctype is left as it is", "<!DOCTYPE html/>x",
         "<!DOCTYPE html/><script type=\"text/javascript\">S</script>x"},
        {"a body before the head wins", "<html><body><p>x</p></body><head></head></html>",
         "<html><body><script type=\"text/javascript\">S</script><p>x</p></body><head></head></html>"},
        {"a self-closing head is opened", "<html><head/><body></body></html>",
         "<html><head><script type=\"text/javascript\">S</script></head><body></body></html>"},
        {"a self-closing body keeps its case", "<BODY class=\"a\"/>text",
         "<BODY class=\"a\"><script type=\"text/javascript\">S</script></BODY>text"},
        {"a self-closing html tag is opened", "<!DOCTYPE html><html/>",
         "<!DOCTYPE html><html><script type=\"text/javascript\">S</script></html>"},
        {"html tag without head or body", "<!DOCTYPE html><html lang=\"en\"><p>x</p></html>",
         "<!DOCTYPE html><html lang=\"en\"><script type=\"text/javascript\">S</script><p>x</p></html>"},
        {"the last html tag counts", "<html><html id=\"2\">x",
         "<html><html id=\"2\"><script type=\"text/javascript\">S</script>x"},
        {"only a doctype", "<!DOCTYPE html>hello", "<!DOCTYPE html><script type=\"text/javascript\">S</script>hello"},
        {"the last of two doctypes", "<!doctype a><!DOCTYPE b>text",
         "<!doctype a><!DOCTYPE b><script type=\"text/javascript\">S</script>text"},
        {"capital head", "<HEAD><TITLE>t</TITLE></HEAD>",
         "<HEAD><script type=\"text/javascript\">S</script><TITLE>t</TITLE></HEAD>"},
        {"mixed-case body with attributes", "<p>x</p><BoDy onload=\"go()\" class='c'>y",
         "<p>x</p><BoDy onload=\"go()\" class='c'><script type=\"text/javascript\">S</script>y"},
        {"a '>' inside an attribute ends the tag", "<head data-x=\"a>b\">",
         "<head data-x=\"a><script type=\"text/javascript\">S</script>b\">"},
        {"no tag at all", "just text", "<script type=\"text/javascript\">S</script>just text"},
        {"empty HTML", "", "<script type=\"text/javascript\">S</script>"},
        {"tags only inside comments", "<!-- <head><body> -->x",
         "<script type=\"text/javascript\">S</script><!-- <head><body> -->x"},
        {"comment with newlines and single hyphens", "<!--\n a - b\r\n--  ><html><!-- <body> --><body>",
         "<!--\n a - b\r\n--  ><html><!-- <body> --><body><script type=\"text/javascript\">S</script>"},
        {"a doctype after the last comment", "<!-- c --><!DOCTYPE html>x",
         "<!-- c --><!DOCTYPE html><script type=\"text/javascript\">S</script>x"},
        {"positions count UTF-16 units", "<!-- \xF0\x9F\x98\x80 --><p>\xC3\xA9</p><body>z",
         "<!-- \xF0\x9F\x98\x80 --><p>\xC3\xA9</p><body><script type=\"text/javascript\">S</script>z"},
    };
    // A failed result ends the test at the ASSERT, before it is dereferenced; a wrong string only
    // fails its own row and the rest still run.
    for (const auto& c : cases) {
        auto result = GADOMIDScriptInjector::injectScriptContent(std::string("S"), c.html);
        ASSERT_TRUE(result.ok()) << c.name;
        EXPECT_EQ(*result, c.expected) << c.name;
    }
}

// Absent and empty differ here: an empty string is an error, while `nullopt` passes and leaves
// nothing between the tags.
TEST(ScriptInjectorTest, AnEmptyScriptIsRefusedAndAMissingOneGivesAnEmptyElement) {
    auto refused = GADOMIDScriptInjector::injectScriptContent(std::string(), "<head></head>");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().domain(), "com.omid.library");
    EXPECT_EQ(refused.error().code(), 1501);
    EXPECT_EQ(refused.error().localizedDescription(), "Script can not be empty.");

    auto missing = GADOMIDScriptInjector::injectScriptContent(std::nullopt, "<head></head>");
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(*missing, "<head><script type=\"text/javascript\"></script></head>");
}

// The quotes, the `$1` and the backslash would change if the script were escaped or used as a
// regular expression's replacement template, where `$1` names a capture group.
TEST(ScriptInjectorTest, TheScriptIsPutInAsItIs) {
    auto result = GADOMIDScriptInjector::injectScriptContent(std::string("a('</b>' + \"$1\\n\")"), "<body>");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, "<body><script type=\"text/javascript\">a('</b>' + \"$1\\n\")</script>");
    // The element goes in exactly as given, with no script tags put around it.
    EXPECT_EQ(GADOMIDScriptInjector::stringFromHtml("<head>", "<x>"), "<head><x>");
}

// The closing zero-length range sits at the end of the text, so that a walk over the gaps before
// each range also covers what follows the last comment.
TEST(ScriptInjectorTest, CommentsEndWithAMarkerAtTheEnd) {
    const std::u16string html = u"a<!-- one -->b<! --x-->c<!-- open";
    // The first comment fills units 1 to 12 and the second 14 to 22, its space after `<!` being
    // allowed. The unclosed one at 24 gets no range, and 33 is the text's length.
    const std::vector<platform::NSRange> expected = {{1, 12}, {14, 9}, {33, 0}};
    EXPECT_EQ(GADOMIDScriptInjector::commentsInHtml(html), expected);
    EXPECT_EQ(GADOMIDScriptInjector::commentsInHtml(u""), (std::vector<platform::NSRange>{{0, 0}}));
}

TEST(ScriptInjectorTest, SelfClosingTagsAreOpenedAndOtherTagsLeftAlone) {
    std::u16string html = u"<head x/>rest";
    // The string is edited in place and the range returned covers the opening tag alone: dropping
    // the slash shortens it from 9 to 8, so its end falls just before the new `</head>`.
    EXPECT_EQ(GADOMIDScriptInjector::replaceSelfClosingTagInHtml(html, {0, 9}), (platform::NSRange{0, 8}));
    EXPECT_EQ(html, u"<head x></head>rest");

    std::u16string plain = u"<body>";
    EXPECT_EQ(GADOMIDScriptInjector::replaceSelfClosingTagInHtml(plain, {0, 6}), (platform::NSRange{0, 6}));
    EXPECT_EQ(plain, u"<body>");

    // At most four characters after the `<` are taken, enough to tell head, body and html apart,
    // and their case is kept.
    EXPECT_EQ(GADOMIDScriptInjector::tagFromHtml(u"<!DOCTYPE html>", {0, 15}), u"!DOC");
    EXPECT_EQ(GADOMIDScriptInjector::tagFromHtml(u"x<HtMl>", {1, 6}), u"HtMl");
}

}  // namespace
