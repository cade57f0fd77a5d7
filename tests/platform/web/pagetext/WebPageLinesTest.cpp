// A page's text and its controls as the terminal draws them, and answers that are not what the
// reading script returns.
#include <gtest/gtest.h>

#include "platform/web/WebPageText.h"

namespace {

using platform::webPageLines;

// Blank lines are dropped, and a tab or line break inside a line or label becomes one space. Keys
// count up from the given letter: C, D, E.
TEST(WebPageLinesTest, TextLinesThenTheControlsOnTheirKeys) {
    const auto page = webPageLines(
        R"({"text": "We value your privacy\n\n  \nChoose below\tplease", "controls": ["Consent", "Do not\nconsent", "Manage"]})",
        'C');
    EXPECT_EQ(page.lines, (std::vector<std::string>{"We value your privacy", "Choose below please",
                                                    "[C] Consent  [D] Do not consent  [E] Manage"}));
    EXPECT_EQ(page.controls, 3u);
}

// Starting at Y leaves keys for two controls. The third is not drawn but still counts, so the
// total can exceed the keys shown.
TEST(WebPageLinesTest, ControlsPastZGetNoKey) {
    const auto page = webPageLines(R"({"text": "", "controls": ["one", "two", "three"]})", 'Y');
    EXPECT_EQ(page.lines, (std::vector<std::string>{"[Y] one  [Z] two"}));
    EXPECT_EQ(page.controls, 3u);
}

// One bad part voids the whole answer: readable text is dropped too when the controls are missing,
// not an array, or cut short.
TEST(WebPageLinesTest, MalformedAnswersGiveNothing) {
    for (const char* answer : {"", "null", "[]", "{\"text\": 3, \"controls\": []}", "{\"text\": \"a\"}",
                               "{\"text\": \"a\", \"controls\": {}}", "{\"text\": \"a\", \"controls\": [", "\"text\""}) {
        const auto page = webPageLines(answer, 'A');
        EXPECT_TRUE(page.lines.empty()) << answer;
        EXPECT_EQ(page.controls, 0u) << answer;
    }
}

}  // namespace
